// Older tickets to store ahead of a test: plain JSON records of a day long past, newest first.
export function older_tickets(count: number) {
  return Array.from({ length: count }, (_, i) => ({
    ticket_number: `20240101-QORV-${String(count - i).padStart(3, '0')}`,
    transaction_date: '2024-01-01T10:00:00.000Z',
    member_count: 1,
    member_price: 100,
    total_amount: 100,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
    id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    total_persons: 1,
    created_at: '2024-01-01T10:00:00.000Z',
  }));
}
