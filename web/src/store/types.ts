// Stored record shapes shared by the whole interface. Field names are the stored JSON names.

export type MemberMode = 'members' | 'adult_child' | 'male_female_child';

export type PaymentMethod = 'cash' | 'upi';

export interface TicketSettings {
  id: string;
  member_price: number;
  adult_price: number;
  child_price: number;
  male_price: number;
  female_price: number;
  member_mode: MemberMode;
  currency: string;
  currency_symbol: string;
  header_top: string;
  header_title: string;
  header_bottom: string;
  ticket_title: string;
  ticket_subtitle: string;
  logo_url: string | null;
  primary_color: string;
  secondary_color: string;
  accent_color: string;
  background_color: string;
  text_color: string;
  font_family: string;
  footer_text: string;
  show_date_time: boolean;
  show_ticket_number: boolean;
  tickets_per_row: number;
  /** The venue's UPI ID (name@handle); absent or empty when the counter shows no UPI QR code. */
  upi_id?: string;
  /** The payee name the payer's app shows; absent or empty means the header title. */
  upi_payee_name?: string;
  created_at: string;
  updated_at: string;
  /** Printing without a dialog (desktop app); absent in records written before it existed: off. */
  silent_print?: boolean;
  /** The system printer that tickets go to when `silent_print` is on. */
  printer_name?: string;
  /** The receipt roll's width; absent: 58. */
  paper_width_mm?: PaperWidthMm;
}

export type PaperWidthMm = 58 | 80;

/** Counts and prices per person category; present only for the mode a ticket was issued in. */
export interface CategoryFields {
  adult_count?: number;
  adult_price?: number;
  child_count?: number;
  child_price?: number;
  male_count?: number;
  male_price?: number;
  female_count?: number;
  female_price?: number;
}

/** One issued ticket. Category fields are present only for the mode the ticket was issued in. */
export interface Transaction extends CategoryFields {
  ticket_number: string;
  transaction_date: string;
  member_count: number;
  member_price: number;
  total_amount: number;
  currency: string;
  /** Readers take a missing value as "cash". */
  payment_method: PaymentMethod;
  notes: null;
  id: string;
  total_persons: number;
  created_at: string;
  /** When each duplicate was printed, oldest first; absent until the first reprint. */
  reprinted_at?: string[];
}

/** What the counter supplies; `add_transaction` adds the rest. */
export type NewTransaction = Omit<Transaction, 'id' | 'total_persons' | 'created_at' | 'reprinted_at'>;

export interface Commission {
  person_name: string;
  phone: string;
  amount: number;
  currency: string;
  /** Local calendar date, YYYY-MM-DD. */
  date: string;
  notes: string | null;
  id: string;
  created_at: string;
}

export type NewCommission = Omit<Commission, 'id' | 'created_at'>;

export interface Expense {
  description: string;
  amount: number;
  currency: string;
  category: string | null;
  /** Local calendar date, YYYY-MM-DD. */
  date: string;
  notes: string | null;
  id: string;
  created_at: string;
}

export type NewExpense = Omit<Expense, 'id' | 'created_at'>;

/**
 * Current form: `password_hash` + `password_salt`. Older form: plain `password`,
 * accepted on reading and rewritten on the next successful sign-in.
 */
export interface AdminCredentials {
  username: string;
  password_hash?: string;
  password_salt?: string;
  password?: string;
}

export interface RememberToken {
  /** Milliseconds since 1970 at which a remembered sign-in lapses. */
  expires: number;
}

/**
 * A numbered close of the day (a shift): what was sold, paid out and kept since the previous close,
 * as recorded at that moment. Stored once and never changed, so later edits of the
 * tickets it covers leave it as it was.
 */
export interface DayClose {
  id: string;
  /** 1, 2, 3… across all days. */
  number: number;
  closed_at: string;
  /** The first moment it covers: just after the previous close, or the local midnight of its day for the first. */
  covers_from: string;
  /** First and last ticket it covers in the order they were issued; null when it covers no ticket. */
  first_ticket: string | null;
  last_ticket: string | null;
  /** The person-category mode at the close, which decides the categories it shows. */
  member_mode: MemberMode;
  currency: string;
  currency_symbol: string;
  ticket_count: number;
  total_persons: number;
  total_adults: number;
  total_children: number;
  total_males: number;
  total_females: number;
  total_revenue: number;
  cash_revenue: number;
  upi_revenue: number;
  cash_count: number;
  upi_count: number;
  total_commissions: number;
  commission_count: number;
  total_expenses: number;
  expense_count: number;
  net_revenue: number;
  /**
   * The ids of every transaction, commission and expense it counts. Closes taken before these were
   * kept have none; theirs is the span from `covers_from` to `closed_at`.
   */
  record_ids?: string[];
  /** The newest record of each list at the close (null for a list without one): the next close starts above it. */
  newest_ids?: CloseBoundary;
  /** The clock ran back or ahead during its span, so `covers_from` and `closed_at` do not bound its records. */
  clock_changed?: boolean;
}

export interface CloseBoundary {
  transactions: string | null;
  commissions: string | null;
  expenses: string | null;
}

/** The figures of a close; `add_day_close` gives it its identifier and number. */
export type NewDayClose = Omit<DayClose, 'id' | 'number'>;
