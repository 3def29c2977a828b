// Stands in for jsPDF's optional helpers (HTML rendering, SVG, sanitising), which the reports
// never use, so that they stay out of the bundle.
export default function absent(): never {
  throw new Error('This jsPDF feature is not part of the application');
}
