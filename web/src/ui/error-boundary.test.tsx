import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { ErrorBoundary } from './error-boundary';

let broken = true;
function Fragile() {
  if (broken) throw new Error('drawn from a broken record');
  return <p>Expenses list</p>;
}

test('a failing area says so in its place, the area beside it stays, and Try again draws it afresh', async () => {
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const user = userEvent.setup();
  render(
    <>
      <section aria-label="left">
        <ErrorBoundary name="Expenses">
          <Fragile />
        </ErrorBoundary>
      </section>
      <section aria-label="right">
        <ErrorBoundary name="Ticket counter">
          <button type="button">Increase</button>
        </ErrorBoundary>
      </section>
    </>,
  );
  const left = within(screen.getByRole('region', { name: 'left' }));
  expect(left.getByRole('alert')).toHaveTextContent('Expenses stopped because of an unexpected fault. The rest of the page still works.');
  expect(within(screen.getByRole('region', { name: 'right' })).getByRole('button', { name: 'Increase' })).toBeEnabled();
  expect(screen.getAllByRole('alert')).toHaveLength(1);

  // Still failing: the message stays.
  await user.click(left.getByRole('button', { name: 'Try again' }));
  expect(left.getByRole('alert')).toBeInTheDocument();

  broken = false;
  await user.click(left.getByRole('button', { name: 'Try again' }));
  expect(left.getByText('Expenses list')).toBeInTheDocument();
  expect(screen.queryByRole('alert')).toBeNull();
  quiet.mockRestore();
});
