// A year of records in the stored format, for a fresh browser profile or a desktop data folder.
// The format is the contract between the app and its storage: each value is
// `openssl enc -aes-256-cbc -md md5 -a -A` of "ZQ1:" + JSON under the device passphrase, the
// device identifier is kept scrambled, and the database file is the snapshot of every "zq" entry
// under the database passphrase. Encryption here is OpenSSL's (node:crypto), so seeding is quick.
import { createCipheriv, createHash, randomBytes, randomUUID } from 'node:crypto';
import { createWriteStream } from 'node:fs';
import { build_settings } from '../support.mjs';

const TAG = 'ZQ1:';
export const LOCAL_DB = { name: 'qorv-local-store', store: 'entries' };
export const MIRROR_DB = { name: 'gatewise-persist', store: 'kv', key: 'all_data', keys_key: 'all_keys' };
export const DATABASE_FILE = 'gatewise-data.enc';
const KEYS = {
  device: 'zq__device_mid',
  transactions: 'zq_ticket_transactions',
  commissions: 'zq_commissions',
  expenses: 'zq_expenses',
  serial: 'zq_serial_',
  backup: 'zq_backup_',
};
const DAYS = 365;

const pad = (n, width = 2) => String(n).padStart(width, '0');
const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const compact = (d) => ymd(d).replaceAll('-', '');

/** A small deterministic generator, so every profile of one size holds the same records. */
function random_source(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const NAMES = ['Ravi Kumar', 'Anita Rao', 'Suresh Nair', 'Meena Iyer', 'Vikram Shetty', 'Lakshmi Menon', 'Arjun Das', 'Priya Pillai', 'Karthik Reddy', 'Fatima Sheikh', 'Joseph Mathew', 'Deepa Kulkarni'];
const EXPENSES = [['Tea for staff', 'Refreshments'], ['Printer roll', 'Supplies'], ['Cleaning', null], ['Electricity', 'Utilities'], ['Generator diesel', 'Utilities'], ['Repairs', null]];

/**
 * Members-mode tickets spread evenly over the last 365 days (today's before now), newest first,
 * with `ledger` commissions and expenses over the same days, and each day's last serial.
 */
export function year_of_records(transactions, ledger = 500, now = new Date()) {
  const random = random_source(transactions + ledger);
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const day = (back) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - back);
  const list = [];
  const serials = {};
  for (let back = DAYS - 1; back >= 0; back--) {
    const count = Math.floor(((DAYS - back) * transactions) / DAYS) - Math.floor(((DAYS - 1 - back) * transactions) / DAYS);
    const start = day(back).getTime() + (back === 0 ? 0 : 9 * 3600_000);
    const span = back === 0 ? Math.max(60_000, now.getTime() - start - 60_000) : 10 * 3600_000;
    for (let i = 0; i < count; i++) {
      const when = new Date(start + Math.floor(((i + 0.5) * span) / count));
      const members = 1 + Math.floor(random() * 5);
      list.push({
        ticket_number: `${compact(day(back))}-QORV-${pad(i + 1, 3)}`,
        transaction_date: when.toISOString(),
        member_count: members,
        member_price: 100,
        total_amount: members * 100,
        currency: 'INR',
        payment_method: random() < 0.35 ? 'upi' : 'cash',
        notes: null,
        id: randomUUID(),
        total_persons: members,
        created_at: when.toISOString(),
      });
    }
    if (count > 0) serials[compact(day(back))] = count;
  }
  list.reverse();
  const ledger_day = (i) => day(DAYS - 1 - Math.floor((i * DAYS) / ledger));
  const commissions = [];
  const expenses = [];
  for (let i = 0; i < ledger; i++) {
    const d = ledger_day(i);
    const at = new Date(d.getTime() + 12 * 3600_000).toISOString();
    commissions.push({ person_name: NAMES[i % NAMES.length], phone: `98${pad(Math.floor(random() * 1e8), 8)}`, amount: 50 + 10 * Math.floor(random() * 45), currency: 'INR', date: ymd(d), notes: null, id: randomUUID(), created_at: at });
    const [description, category] = EXPENSES[i % EXPENSES.length];
    expenses.push({ description, amount: 20 + Math.floor(random() * 900), currency: 'INR', category, date: ymd(d), notes: null, id: randomUUID(), created_at: at });
  }
  commissions.reverse();
  expenses.reverse();
  return { transactions: list, commissions, expenses, serials, today_count: serials[compact(today)] ?? 0 };
}

function key_iv(passphrase, salt) {
  const parts = [];
  let previous = Buffer.alloc(0);
  while (parts.length < 3) {
    previous = createHash('md5').update(Buffer.concat([previous, Buffer.from(passphrase, 'utf8'), salt])).digest();
    parts.push(previous);
  }
  const all = Buffer.concat(parts);
  return { key: all.subarray(0, 32), iv: all.subarray(32, 48) };
}

export function encrypt_text(text, passphrase) {
  const salt = randomBytes(8);
  const { key, iv } = key_iv(passphrase, salt);
  const cipher = createCipheriv('aes-256-cbc', key, iv);
  return Buffer.concat([Buffer.from('Salted__'), salt, cipher.update(text, 'utf8'), cipher.final()]).toString('base64');
}

function scramble_device_id(id, scramble_key) {
  const key = Buffer.from(scramble_key, 'utf8');
  const bytes = Buffer.from(id, 'utf8');
  return Buffer.from(bytes.map((b, i) => b ^ key[i % key.length])).toString('base64');
}

/**
 * The local store's entries (key → stored text) for these records under this device identifier:
 * records, serials and `backups` local backups of the same records, a minute apart.
 */
export function stored_entries(records, device_id, backups) {
  const settings = build_settings();
  const passphrase = settings.device_passphrase_prefix + device_id.replaceAll('-', '').slice(0, 24);
  const value = (v) => encrypt_text(TAG + (typeof v === 'string' ? v : JSON.stringify(v)), passphrase);
  const entries = new Map();
  entries.set(KEYS.device, scramble_device_id(device_id, settings.device_id_scramble_key));
  entries.set(KEYS.transactions, value(records.transactions));
  entries.set(KEYS.commissions, value(records.commissions));
  entries.set(KEYS.expenses, value(records.expenses));
  for (const [date, last] of Object.entries(records.serials)) entries.set(KEYS.serial + date, value(String(last)));
  const now = Date.now();
  for (let i = backups; i > 0; i--) {
    const ms = now - i * 60_000;
    const snapshot = {
      timestamp: new Date(ms).toISOString(),
      settings: { id: 'local', member_mode: 'members', member_price: 100, currency: 'INR', currency_symbol: '₹' },
      transactions: records.transactions,
      commissions: records.commissions,
      expenses: records.expenses,
      credentials: { username: 'admin' },
    };
    entries.set(KEYS.backup + ms, value(snapshot));
  }
  return entries;
}

/**
 * Writes the database file of these entries, streamed (a year with ten backups is too large for
 * one string): Base64 of "Salted__" + salt + AES-256-CBC of the snapshot's JSON, on one line.
 */
export async function write_database_file(path, entries) {
  const salt = randomBytes(8);
  const { key, iv } = key_iv(build_settings().db_passphrase, salt);
  const cipher = createCipheriv('aes-256-cbc', key, iv);
  const out = createWriteStream(path);
  let carry = Buffer.alloc(0);
  const emit = (bytes, final = false) => {
    const all = Buffer.concat([carry, bytes]);
    const whole = final ? all.length : all.length - (all.length % 3);
    carry = all.subarray(whole);
    if (whole > 0) out.write(all.subarray(0, whole).toString('base64'));
  };
  emit(Buffer.concat([Buffer.from('Salted__'), salt]));
  let first = true;
  emit(cipher.update('{', 'utf8'));
  for (const [k, v] of entries) {
    if (!k.startsWith('zq') || v === '') continue;
    emit(cipher.update(`${first ? '' : ','}${JSON.stringify(k)}:${JSON.stringify(v)}`, 'utf8'));
    first = false;
  }
  emit(cipher.update('}', 'utf8'));
  emit(cipher.final(), true);
  await new Promise((resolve, reject) => out.end((error) => (error ? reject(error) : resolve())));
}
