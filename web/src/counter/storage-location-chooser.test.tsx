import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useEffect } from 'react';
import { reset_store_for_tests } from '../store/testing';
import { StorageLocationChooser } from './storage-location-chooser';

type Handler = (args: Record<string, unknown>) => unknown;

/** A host bridge on `window` answering from a handler table; unlisted commands answer null. */
function install_host(handlers: Record<string, Handler> = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const table: Record<string, Handler> = {
    paths_configured: () => false,
    get_data_paths: () => ({ db_dir: '/home/op/.local/share/qorv', backup_dir: '/home/op/.local/share/qorv/backups' }),
    load_db: () => null,
    get_machine_id: () => 'machine-0001',
    list_backup_files: () => [],
    ...handlers,
  };
  window.qorvHost = {
    invoke: async (name, args = {}) => {
      calls.push([name, args]);
      return (table[name] ?? (() => null))(args);
    },
  };
  const called = (name: string) => calls.filter(([n]) => n === name).map(([, args]) => args);
  return { calls, called };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let mounts = 0;
function App() {
  useEffect(() => {
    mounts += 1;
  }, []);
  return <main>the application</main>;
}

function renderChooser() {
  return render(
    <StorageLocationChooser>
      <App />
    </StorageLocationChooser>,
  );
}

const dialog = () => screen.queryByRole('dialog', { name: 'Choose Storage Locations' });
const db_field = () => screen.getByLabelText<HTMLInputElement>('Database folder');
const backup_field = () => screen.getByLabelText<HTMLInputElement>('Backup folder');
const save_button = () => screen.getByRole('button', { name: /Save & Continue|Saving…/ });
const defaults_button = () => screen.getByRole('button', { name: 'Use Defaults' });

beforeEach(async () => {
  await reset_store_for_tests();
  mounts = 0;
});

afterEach(() => {
  delete window.qorvHost;
});

describe('StorageLocationChooser start-up', () => {
  it('in browser mode shows the application without a dialog', async () => {
    renderChooser();
    expect(await screen.findByText('the application')).toBeInTheDocument();
    expect(dialog()).toBeNull();
  });

  it('draws nothing until the host answers, then nothing until the store has started', async () => {
    const configured = deferred<boolean>();
    const loaded = deferred<null>();
    // The database file is read in ranges; null: there is none.
    const host = install_host({ paths_configured: () => configured.promise, load_db_range: () => loaded.promise });
    const { container } = renderChooser();
    expect(container).toBeEmptyDOMElement();

    await act(async () => configured.resolve(true));
    await waitFor(() => expect(host.called('load_db_range')).toHaveLength(1));
    expect(container).toHaveTextContent('');
    expect(dialog()).toBeNull();

    await act(async () => loaded.resolve(null));
    expect(await screen.findByText('the application')).toBeInTheDocument();
    expect(dialog()).toBeNull();
    expect(host.called('get_data_paths')).toHaveLength(0);
  });

  it('starts without a dialog when the host cannot say whether folders were chosen', async () => {
    install_host({
      paths_configured: () => {
        throw new Error('Permission denied (os error 13)');
      },
    });
    renderChooser();
    expect(await screen.findByText('the application')).toBeInTheDocument();
    expect(dialog()).toBeNull();
  });

  it('on a first start lays the dialog over the running application with the folders in effect', async () => {
    install_host();
    renderChooser();
    expect(await screen.findByRole('dialog')).toBe(dialog());
    expect(dialog()).toHaveTextContent(
      'Select where the database and backup files will be stored. You can keep the defaults or choose custom folders.',
    );
    expect(dialog()).toHaveTextContent('You can change these locations later in Admin → Backup → Storage Locations.');
    expect(defaults_button().textContent).toBe(' Use Defaults');
    expect(save_button()).toHaveTextContent('Save & Continue');
    await waitFor(() => expect(db_field()).toHaveValue('/home/op/.local/share/qorv'));
    expect(backup_field()).toHaveValue('/home/op/.local/share/qorv/backups');
    expect(db_field()).toHaveAttribute('readonly');

    // The application runs beneath the dialog but cannot be reached while it is up.
    expect(await screen.findByText('the application', {}, { timeout: 3000 })).toBeInTheDocument();
    expect(screen.getByText('the application').closest('[inert]')).not.toBeNull();
  });
});

describe('StorageLocationChooser dialog', () => {
  it('Save & Continue sends the folders as shown, holds both buttons while saving and closes on success', async () => {
    const saved = deferred<null>();
    const host = install_host({ set_data_paths: () => saved.promise });
    const user = userEvent.setup();
    renderChooser();
    await waitFor(() => expect(db_field()).toHaveValue('/home/op/.local/share/qorv'));
    await screen.findByText('the application');

    await user.click(save_button());
    expect(host.called('set_data_paths')).toEqual([
      { dbDir: '/home/op/.local/share/qorv', backupDir: '/home/op/.local/share/qorv/backups' },
    ]);
    expect(save_button()).toHaveTextContent('Saving…');
    expect(save_button()).toBeDisabled();
    expect(defaults_button()).toBeDisabled();
    expect(screen.getAllByTitle('Browse')[0]).toBeEnabled();

    await act(async () => saved.resolve(null));
    expect(dialog()).toBeNull();
    expect(screen.getByText('the application').closest('[inert]')).toBeNull();
    expect(mounts).toBe(1);
  });

  it('when the folders in effect cannot be read shows the placeholders and saves two empty texts', async () => {
    const host = install_host({
      get_data_paths: () => {
        throw new Error('No such file or directory (os error 2)');
      },
    });
    const user = userEvent.setup();
    renderChooser();
    await screen.findByRole('dialog');
    expect(db_field()).toHaveValue('');
    expect(db_field()).toHaveAttribute('placeholder', 'Default (next to app)');
    expect(backup_field()).toHaveAttribute('placeholder', 'Default (next to app, /backups)');

    await user.click(save_button());
    expect(host.called('set_data_paths')).toEqual([{ dbDir: '', backupDir: '' }]);
    await waitFor(() => expect(dialog()).toBeNull());
  });

  it.each<[string, Handler, string]>([
    ['a chosen folder replaces the field', () => '/media/usb/qorv', '/media/usb/qorv'],
    ['a cancelled folder dialog keeps it', () => null, '/home/op/.local/share/qorv'],
    ['an empty answer keeps it', () => '', '/home/op/.local/share/qorv'],
    [
      'a failed folder dialog keeps it',
      () => {
        throw new Error('dialog failed');
      },
      '/home/op/.local/share/qorv',
    ],
  ])('Browse: %s', async (_name, pick_folder, expected) => {
    install_host({ pick_folder });
    const user = userEvent.setup();
    renderChooser();
    await waitFor(() => expect(db_field()).toHaveValue('/home/op/.local/share/qorv'));

    await user.click(screen.getAllByTitle('Browse')[0]!);
    await waitFor(() => expect(db_field()).toHaveValue(expected));
    expect(backup_field()).toHaveValue('/home/op/.local/share/qorv/backups');
  });

  it('Browse beside the backup folder fills that field, and Save sends it', async () => {
    const host = install_host({ pick_folder: () => '/mnt/backup' });
    const user = userEvent.setup();
    renderChooser();
    await waitFor(() => expect(db_field()).toHaveValue('/home/op/.local/share/qorv'));
    await user.click(screen.getAllByTitle('Browse')[1]!);
    await waitFor(() => expect(backup_field()).toHaveValue('/mnt/backup'));
    await user.click(save_button());
    expect(host.called('set_data_paths')).toEqual([{ dbDir: '/home/op/.local/share/qorv', backupDir: '/mnt/backup' }]);
  });

  it('Use Defaults asks the host to record the defaults and closes', async () => {
    const host = install_host();
    const user = userEvent.setup();
    renderChooser();
    await screen.findByRole('dialog');
    await user.click(defaults_button());
    expect(host.called('accept_default_paths')).toEqual([{}]);
    expect(host.called('set_data_paths')).toHaveLength(0);
    await waitFor(() => expect(dialog()).toBeNull());
  });

  it.each([
    ['Save & Continue', save_button],
    ['Use Defaults', defaults_button],
  ])('a failing %s leaves the dialog open and usable, with no message and no other way out', async (_name, button) => {
    const fail = () => {
      throw new Error('Permission denied (os error 13)');
    };
    install_host({ set_data_paths: fail, accept_default_paths: fail });
    const user = userEvent.setup();
    renderChooser();
    await screen.findByRole('dialog');
    const text_before = dialog()!.textContent;

    await user.click(button());
    await waitFor(() => expect(save_button()).toBeEnabled());
    expect(defaults_button()).toBeEnabled();
    expect(dialog()!.textContent).toBe(text_before);
    expect(screen.queryByRole('alert')).toBeNull();

    await user.keyboard('{Escape}');
    await user.click(document.querySelector('.storage-chooser-backdrop')!);
    expect(dialog()).not.toBeNull();
  });
});
