import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { renderToString } from 'react-dom/server';
import { BUILD } from '../build-settings';
import { get_settings, update_settings } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import { DEFAULT_HEADER_LINES, type HeaderLines } from './app-header';
import { tel_href } from './app-footer';
import { PageShell } from './page-shell';

beforeEach(reset_store_for_tests);

const lines = (l: HeaderLines) => [l.header_top, l.header_title, l.header_bottom];
const shown = () => [...document.querySelectorAll('.app-header-lines > *')].map((e) => e.textContent);

describe('page header', () => {
  it('matches the stored settings defaults before anything is read', () => {
    expect(lines(DEFAULT_HEADER_LINES)).toEqual(lines(get_settings()));
  });

  it('draws the default lines first, then the stored ones, read once per page open', () => {
    update_settings({ header_top: 'Gate 2', header_title: 'Harbour Fair', header_bottom: 'Open till 9' });
    const read = vi.fn(get_settings);
    expect(renderToString(<PageShell header={{ link: 'admin', read_lines: read }}>x</PageShell>)).toContain('Seamless Entry Management');

    render(<PageShell header={{ link: 'admin', read_lines: read }}>x</PageShell>);
    expect(shown()).toEqual(['Gate 2', 'Harbour Fair', 'Open till 9']);
    expect(read).toHaveBeenCalledTimes(1);
    update_settings({ header_title: 'Changed later' });
    expect(screen.getByText('Harbour Fair')).toBeInTheDocument();
  });

  it.each([
    ['admin', 'Admin', '/admin'],
    ['counter', 'Counter', '/'],
  ] as const)('links the %s variant to %s', (link, name, href) => {
    render(<PageShell header={{ link }}>x</PageShell>);
    expect(screen.getByRole('link', { name })).toHaveAttribute('href', href);
    expect(screen.getByRole('img', { name: 'QORV Entry logo' })).toBeInTheDocument();
    expect(shown()).toEqual(lines(DEFAULT_HEADER_LINES));
  });

  it('moves the focus to the main region from the skip link', async () => {
    const user = userEvent.setup();
    render(<PageShell header={{ link: 'admin' }}>content</PageShell>);
    await user.tab();
    expect(screen.getByRole('link', { name: 'Skip to main content' })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(screen.getByRole('main')).toHaveFocus();
  });
});

describe('footer', () => {
  it('names the maker with a link to the contact page and the helpline as a telephone link', () => {
    render(<PageShell header={{ link: 'admin' }}>x</PageShell>);
    const footer = screen.getByRole('contentinfo');
    expect(footer).toHaveTextContent(`Built by ${BUILD.maker_name}`);
    expect(screen.getByRole('link', { name: BUILD.maker_name })).toHaveAttribute('href', '/contact');
    expect(footer).toHaveTextContent(`Helpline: ${BUILD.helpline}`);
    expect(screen.getByRole('link', { name: BUILD.helpline }).getAttribute('href')).toMatch(/^tel:\+?\d+$/);
  });

  it.each([
    ['+91 98450 12345', 'tel:+919845012345'],
    ['(080) 2345-6789', 'tel:08023456789'],
    ['+1 +2', 'tel:+12'],
  ])('dials %s as %s', (number, href) => {
    expect(tel_href(number)).toBe(href);
  });
});
