// Shows the app only in the copy that holds the writer's lock; any other says so and offers to take over.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { MonitorSmartphone } from 'lucide-react';
import { claim_writer, take_over, take_over_by_reloading, wait_for_writer } from '../store/writer-lock';
import './single-writer-gate.css';

type State = 'asking' | 'writer' | 'elsewhere' | 'lost';

export function SingleWriterGate({ children }: { children: ReactNode }) {
  const [state, set_state] = useState<State>('asking');
  const waiting = useRef<AbortController | null>(null);

  useEffect(() => {
    let live = true;
    // Waits for the other copy to close; `then` runs once this copy holds the lock.
    const wait = (then: () => void) => {
      waiting.current?.abort();
      const controller = new AbortController();
      waiting.current = controller;
      void wait_for_writer(controller.signal, lost).then((granted) => {
        if (live && granted) then();
      });
    };
    // Records in memory are stale once another copy has written: carry on from a fresh load.
    function lost() {
      if (!live) return;
      set_state('lost');
      wait(take_over_by_reloading);
    }
    void claim_writer(lost).then((held) => {
      if (!live) return;
      if (held) set_state('writer');
      else {
        set_state('elsewhere');
        wait(() => set_state('writer'));
      }
    });
    return () => {
      live = false;
      waiting.current?.abort();
    };
  }, []);

  function useHere() {
    waiting.current?.abort();
    if (state === 'lost') take_over_by_reloading();
    else
      void take_over(() => {
        set_state('lost');
        take_over_by_reloading_when_free();
      }).then((held) => held && set_state('writer'));
  }

  // After a take-over from here is itself taken over, the same as `lost` inside the effect.
  function take_over_by_reloading_when_free() {
    const controller = new AbortController();
    waiting.current = controller;
    void wait_for_writer(controller.signal, () => set_state('lost')).then((granted) => granted && take_over_by_reloading());
  }

  if (state === 'writer') return <>{children}</>;
  if (state === 'asking') return null;
  return (
    <main className="open-elsewhere" aria-labelledby="open-elsewhere-title">
      <section className="content-card">
        <MonitorSmartphone size={36} aria-hidden="true" className="open-elsewhere-icon" />
        <h1 id="open-elsewhere-title">QORV Entry is open in another window</h1>
        <p className="lead">
          Only one window can record tickets at a time, so this one is paused. Close the other window, or use this one instead.
        </p>
        <button type="button" className="btn btn-primary" onClick={useHere}>
          Use here
        </button>
      </section>
    </main>
  );
}
