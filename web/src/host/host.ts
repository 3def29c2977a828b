// The one seam between desktop mode (the host bridge is present) and browser mode.

export interface DataPaths {
  db_dir: string;
  backup_dir: string;
}

/** Every host command: its arguments and its answer. */
export interface HostCommands {
  save_db: { args: { data: string }; answer: null };
  load_db: { args: Record<string, never>; answer: string | null };
  begin_db_save: { args: Record<string, never>; answer: { handle: string } };
  append_db_save: { args: { handle: string; data: string }; answer: null };
  commit_db_save: { args: { handle: string }; answer: null };
  abort_db_save: { args: { handle: string }; answer: null };
  load_db_range: { args: { offset: number; length: number }; answer: { data: string; size: number } | null };
  list_printers: { args: Record<string, never>; answer: SystemPrinter[] };
  /** Queued at once; a failure arrives later as the window event "qorv-print-failed". */
  print_ticket: { args: { html: string; number: string; printer: string; paperWidthMm: number }; answer: null };
  get_machine_id: { args: Record<string, never>; answer: string };
  get_data_path: { args: Record<string, never>; answer: string };
  get_data_paths: { args: Record<string, never>; answer: DataPaths };
  set_data_paths: { args: { dbDir: string; backupDir: string }; answer: null };
  accept_default_paths: { args: Record<string, never>; answer: null };
  paths_configured: { args: Record<string, never>; answer: boolean };
  pick_folder: { args: Record<string, never>; answer: string | null };
  list_backup_files: { args: Record<string, never>; answer: string[] };
  save_backup_file: { args: { filename: string; data: string }; answer: null };
  load_backup_file: { args: { filename: string }; answer: string | null };
  delete_backup_file: { args: { filename: string }; answer: null };
  save_report_file: {
    args: { defaultName: string; dataB64: string; filterName: string; filterExt: string };
    answer: boolean;
  };
}

export type CommandName = keyof HostCommands;

/** One printer of the system's print service. */
export interface SystemPrinter {
  name: string;
  is_default: boolean;
  state: 'idle' | 'printing' | 'stopped';
}

interface HostBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    qorvHost?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.qorvHost;
}

export function is_desktop(): boolean {
  return bridge() !== undefined;
}

type ArgsParam<N extends CommandName> = HostCommands[N]['args'] extends Record<string, never>
  ? [args?: HostCommands[N]['args']]
  : [args: HostCommands[N]['args']];

/** Calls a host command; rejects with an Error whose message is the host's error text. */
export async function invoke<N extends CommandName>(name: N, ...rest: ArgsParam<N>): Promise<HostCommands[N]['answer']> {
  const host = bridge();
  if (!host) throw new Error('The host bridge is not available');
  return (await host.invoke(name, rest[0] ?? {})) as HostCommands[N]['answer'];
}
