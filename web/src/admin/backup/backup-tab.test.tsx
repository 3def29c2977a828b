import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useEffect, useState } from 'react';
import { invoke, is_desktop, type DataPaths } from '../../host/host';
import { backup_label, list_backups, type BackupEntry } from '../../store/backups';
import { local_store } from '../../store/local-store';
import { get_settings, update_settings } from '../../store/records';
import { install_fake_host, reset_store_for_tests } from '../../store/testing';
import { encrypt_value } from '../../store/values';
import { BackupTab } from './backup-tab';

/** Loads what the console frame loads when it opens, and hands it to the tab. */
function Harness({ on_restored = () => {} }: { on_restored?: () => void }) {
  const [backups, set_backups] = useState<BackupEntry[]>([]);
  const [data_paths, set_data_paths] = useState<DataPaths | null>(null);
  useEffect(() => {
    void list_backups().then(set_backups);
    if (is_desktop()) invoke('get_data_paths').then(set_data_paths, () => {});
  }, []);
  return <BackupTab backups={backups} set_backups={set_backups} data_paths={data_paths} set_data_paths={set_data_paths} on_restored={on_restored} />;
}

const T0 = 1_765_700_000_000;
const store_backup = (ms: number, snapshot: object | string) =>
  local_store.set(`zq_backup_${ms}`, typeof snapshot === 'string' ? snapshot : encrypt_value(JSON.stringify(snapshot)));
const rows = () => within(screen.getByRole('list')).getAllByRole('listitem');
const row = (ms: number) => screen.getByRole('listitem', { name: backup_label(ms) });
const status = () => screen.queryByRole('status') ?? screen.queryByRole('alert');

beforeEach(reset_store_for_tests);
afterEach(() => {
  delete window.qorvHost;
});

describe('backup list', { timeout: 20_000 }, () => {
  test('empty: no storage card in browser mode, the empty note, then Backup Now lists the first backup as Latest', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    expect(screen.queryByRole('heading', { name: 'Storage Locations' })).toBeNull();
    expect(screen.getByRole('heading', { name: 'Saved Backups (0)' })).toBeInTheDocument();
    expect(screen.getByText('No backups yet')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Backup Now' }));
    expect(await screen.findByText('Backup created — 1 backup(s) stored.')).toBeInTheDocument();
    expect(rows()).toHaveLength(1);
    expect(within(rows()[0]!).getByText('Latest')).toBeInTheDocument();
  });

  test('with ten stored, Backup Now keeps ten: the oldest leaves and the new one is Latest', async () => {
    for (let i = 0; i < 10; i++) store_backup(T0 + i * 1000, { settings: { member_price: i } });
    const user = userEvent.setup();
    render(<Harness />);
    await waitFor(() => expect(rows()).toHaveLength(10));
    expect(within(rows()[0]!).getByText(backup_label(T0 + 9000))).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Backup Now' }));
    expect(await screen.findByText('Backup created — 10 backup(s) stored.')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Saved Backups (10)' })).toBeInTheDocument();
    expect(screen.queryByRole('listitem', { name: backup_label(T0) })).toBeNull();
    expect(within(rows()[0]!).getByText('Latest')).toBeInTheDocument();
    expect(within(rows()[1]!).queryByText('Latest')).toBeNull();
    expect(within(rows()[1]!).getByText(backup_label(T0 + 9000))).toBeInTheDocument();
  });

  test('deleting the Latest entry moves the badge to the next one', async () => {
    store_backup(T0, {});
    store_backup(T0 + 1000, {});
    const user = userEvent.setup();
    render(<Harness />);
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(screen.getByRole('button', { name: `Delete backup ${backup_label(T0 + 1000)}` }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(within(row(T0)).getByText('Latest')).toBeInTheDocument();
    expect(local_store.get(`zq_backup_${T0 + 1000}`)).toBeNull();
  });
});

describe('restore question', { timeout: 20_000 }, () => {
  beforeEach(() => {
    store_backup(T0, { settings: { ...get_settings(), member_price: 111 } });
    store_backup(T0 + 1000, 'not a cipher text');
  });

  test('one row asks at a time; Cancel restores nothing', async () => {
    const on_restored = vi.fn();
    const user = userEvent.setup();
    render(<Harness on_restored={on_restored} />);
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(within(row(T0)).getByRole('button', { name: 'Restore' }));
    expect(within(row(T0)).getByText('Overwrite current data?')).toBeInTheDocument();
    await user.click(within(row(T0 + 1000)).getByRole('button', { name: 'Restore' }));
    expect(within(row(T0)).queryByText('Overwrite current data?')).toBeNull();
    expect(within(row(T0 + 1000)).getByText('Overwrite current data?')).toBeInTheDocument();
    await user.click(within(row(T0 + 1000)).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByText('Overwrite current data?')).toBeNull();
    expect(on_restored).not.toHaveBeenCalled();
    expect(get_settings().member_price).toBe(100);
  });

  test.each([
    ['a good backup', 'Data restored successfully.', T0, 111],
    ['an unreadable backup', 'Restore failed.', T0 + 1000, 100],
  ])('Yes, Restore on %s: %s, and the console reloads either way', async (_name, text, ms, price) => {
    const on_restored = vi.fn(() => expect(get_settings().member_price).toBe(price));
    const user = userEvent.setup();
    render(<Harness on_restored={on_restored} />);
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(within(row(ms)).getByRole('button', { name: 'Restore' }));
    await user.click(within(row(ms)).getByRole('button', { name: 'Yes, Restore' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(on_restored).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('Overwrite current data?')).toBeNull();
    await waitFor(() => expect(status()).toBeNull(), { timeout: 4000 });
  });
});

describe('storage locations (desktop)', { timeout: 20_000 }, () => {
  const PATHS = { db_dir: '/srv/qorv/data', backup_dir: '/srv/qorv/data/backups' };

  function host(overrides: Record<string, (args: Record<string, unknown>) => unknown>) {
    const fake = install_fake_host();
    const inner = window.qorvHost!.invoke;
    window.qorvHost = {
      invoke: (name, args = {}) => {
        const handler = overrides[name];
        if (!handler) return inner(name, args);
        fake.calls.push({ name, args });
        try {
          return Promise.resolve(handler(args));
        } catch (error) {
          return Promise.reject(error as Error);
        }
      },
    };
    return fake;
  }

  const set_calls = (fake: ReturnType<typeof host>) => fake.calls.filter((c) => c.name === 'set_data_paths').map((c) => c.args);

  test('a picked folder is only shown until saved; saving sends both shown folders and shows the notice', async () => {
    const fake = host({ get_data_paths: () => PATHS, pick_folder: () => '/media/usb/qorv', set_data_paths: () => null });
    const user = userEvent.setup();
    render(<Harness />);
    const db = await screen.findByLabelText<HTMLInputElement>('Database folder');
    expect(db).toHaveValue(PATHS.db_dir);
    expect(screen.getByLabelText('Backup folder')).toHaveValue(PATHS.backup_dir);
    await user.click(screen.getByRole('button', { name: 'Choose database folder' }));
    await waitFor(() => expect(db).toHaveValue('/media/usb/qorv'));
    expect(set_calls(fake)).toEqual([]);
    await user.click(screen.getByRole('button', { name: 'Save Storage Paths' }));
    expect(await screen.findByText('Paths saved. Restart the app to apply the new locations.')).toBeInTheDocument();
    expect(set_calls(fake)).toEqual([{ dbDir: '/media/usb/qorv', backupDir: PATHS.backup_dir }]);
  });

  test.each([
    ['a cancelled folder dialog', { pick_folder: () => null }],
    ['a failing folder dialog', { pick_folder: () => { throw new Error('no display'); } }],
  ])('%s changes nothing', async (_name, overrides) => {
    host({ get_data_paths: () => PATHS, ...overrides });
    const user = userEvent.setup();
    render(<Harness />);
    const db = await screen.findByLabelText('Database folder');
    await user.click(screen.getByRole('button', { name: 'Choose database folder' }));
    await new Promise((r) => setTimeout(r, 50));
    expect(db).toHaveValue(PATHS.db_dir);
  });

  test('a failing save shows no notice; failing folder lookup hides the card', async () => {
    host({ get_data_paths: () => PATHS, set_data_paths: () => { throw new Error('Permission denied (os error 13)'); } });
    const user = userEvent.setup();
    const first = render(<Harness />);
    await user.click(await screen.findByRole('button', { name: 'Save Storage Paths' }));
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText(/Paths saved/)).toBeNull();
    first.unmount();

    host({ get_data_paths: () => { throw new Error('no folder'); } });
    render(<Harness />);
    await screen.findByRole('heading', { name: 'Saved Backups (0)' });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByRole('heading', { name: 'Storage Locations' })).toBeNull();
  });

  test('Backup Now writes a file through the host and lists it', async () => {
    const fake = host({ get_data_paths: () => PATHS });
    update_settings({ member_price: 250 });
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole('button', { name: 'Backup Now' }));
    expect(await screen.findByText('Backup created — 1 backup(s) stored.')).toBeInTheDocument();
    expect([...fake.files.keys()]).toEqual([expect.stringMatching(/^backup_\d+\.bak$/)]);
  });
});
