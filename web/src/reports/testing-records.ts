// Record builders for report tests and benchmarks.
import type { Commission, Expense, Transaction } from '../store/types';

let serial = 0;
const next_id = () => `id-${++serial}`;

export function make_transaction(fields: Partial<Transaction> & { transaction_date: string }): Transaction {
  const member_count = fields.member_count ?? 1;
  const member_price = fields.member_price ?? 100;
  return {
    ticket_number: fields.ticket_number ?? `20251207-QORV-${String(++serial).padStart(3, '0')}`,
    member_count,
    member_price,
    total_amount: member_count * member_price,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
    id: next_id(),
    total_persons: member_count,
    created_at: fields.transaction_date,
    ...fields,
  };
}

export function make_commission(fields: Partial<Commission> & { date: string }): Commission {
  return {
    person_name: 'Ravi',
    phone: '9876543210',
    amount: 100,
    currency: 'INR',
    notes: null,
    id: next_id(),
    created_at: `${fields.date}T10:00:00.000Z`,
    ...fields,
  };
}

export function make_expense(fields: Partial<Expense> & { date: string }): Expense {
  return {
    description: 'Tea',
    amount: 50,
    currency: 'INR',
    category: null,
    notes: null,
    id: next_id(),
    created_at: `${fields.date}T10:00:00.000Z`,
    ...fields,
  };
}

/** ISO text of a local wall-clock time, so fixtures mean the same local moment in every time zone. */
export function local_iso(year: number, month: number, day: number, hour = 0, minute = 0, ms = 0): string {
  return new Date(year, month - 1, day, hour, minute, 0, ms).toISOString();
}
