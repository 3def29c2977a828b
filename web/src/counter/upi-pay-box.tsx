import { useMemo } from 'react';
import { QrImage, qr_symbol } from '../ui/qr-code';

export interface UpiPay {
  /** The venue's UPI ID, shown to pay to by hand when there is no code. */
  upi_id: string;
  /** The upi://pay link the code carries; null when the amount cannot be carried. */
  link: string | null;
  /** The total in words, as printed on the ticket. */
  words: string;
}

// About 6 cm on a common screen: a phone finds it from an arm's length away.
const QR_SIZE = 240;

/**
 * The UPI QR code with the amount beside it, so the operator and the payer read the same figure.
 * When no code can be drawn the box says so and shows the ID instead: the ticket can still be paid and recorded.
 */
export function UpiPayBox({ upi, amount_text }: { upi: UpiPay; amount_text: string }) {
  const symbol = useMemo(() => (upi.link === null ? null : qr_symbol(upi.link)), [upi.link]);
  return (
    <div className="upi-pay" role="group" aria-label="Pay by UPI">
      {symbol && <QrImage className="upi-qr" symbol={symbol} size={QR_SIZE} label={`UPI QR code for ${amount_text}`} />}
      <div className="upi-pay-text">
        {symbol ? (
          <span className="upi-pay-caption">Scan to pay with any UPI app</span>
        ) : (
          <>
            <span className="upi-pay-missing">The QR code could not be drawn for this ticket. Pay to the UPI ID below.</span>
            <span className="upi-pay-caption">UPI ID</span>
            <span className="upi-pay-id">{upi.upi_id}</span>
          </>
        )}
        <span className="upi-pay-amount">{amount_text}</span>
        <span className="upi-pay-words">{upi.words}</span>
      </div>
    </div>
  );
}
