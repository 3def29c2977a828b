import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { reset_store_for_tests } from '../store/testing';
import { CounterPage } from './counter-page';

beforeEach(reset_store_for_tests);

function Broken(): never {
  throw new Error('a side panel read a broken record');
}

test('a side panel that fails leaves the ticket counter and the other panels working', async () => {
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const user = userEvent.setup();
  render(<CounterPage print={vi.fn()} commission={<Broken />} expenses={<p>Expenses panel</p>} summary={<Broken />} />);
  const alerts = screen.getAllByRole('alert');
  expect(alerts.map((a) => a.querySelector('strong')?.textContent)).toEqual(['Commission', "Today's summary"]);
  expect(screen.getByText('Expenses panel')).toBeInTheDocument();
  await user.click(screen.getByRole('button', { name: 'Increase Members count' }));
  expect(screen.getByRole('button', { name: /generate .*ticket/i })).toBeEnabled();
  quiet.mockRestore();
});
