import { QrCode } from '../ui/qr-code';

export interface UpiPay {
  /** The upi://pay link the code carries. */
  link: string;
  /** The total in words, as printed on the ticket. */
  words: string;
}

// About 6 cm on a common screen: a phone finds it from an arm's length away.
const QR_SIZE = 240;

/** The UPI QR code with the amount beside it, so the operator and the payer read the same figure. */
export function UpiPayBox({ upi, amount_text }: { upi: UpiPay; amount_text: string }) {
  return (
    <div className="upi-pay" role="group" aria-label="Pay by UPI">
      <QrCode className="upi-qr" text={upi.link} size={QR_SIZE} label={`UPI QR code for ${amount_text}`} />
      <div className="upi-pay-text">
        <span className="upi-pay-caption">Scan to pay with any UPI app</span>
        <span className="upi-pay-amount">{amount_text}</span>
        <span className="upi-pay-words">{upi.words}</span>
      </div>
    </div>
  );
}
