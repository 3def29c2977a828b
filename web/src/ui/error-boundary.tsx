// One area of a page that fails while drawing says so in its own place; the rest of the page keeps working.
import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { AlertTriangle, RotateCcw } from 'lucide-react';
import './error-boundary.css';

export interface ErrorBoundaryProps {
  /** The area as the operator knows it: "Ticket counter", "Expenses". */
  name: string;
  children: ReactNode;
}

interface ErrorBoundaryState {
  failed: boolean;
  /** Bumped by "Try again", so the area is drawn afresh rather than from the state that failed. */
  attempt: number;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<ErrorBoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[page] ${this.props.name} failed`, error, info.componentStack);
  }

  private readonly try_again = () => this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));

  render() {
    if (!this.state.failed) return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    return (
      <div className="area-failed" role="alert">
        <AlertTriangle size={22} aria-hidden="true" />
        <p>
          <strong>{this.props.name}</strong> stopped because of an unexpected fault. The rest of the page still works.
        </p>
        <button type="button" className="btn" onClick={this.try_again}>
          <RotateCcw size={16} aria-hidden="true" /> Try again
        </button>
      </div>
    );
  }
}
