import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AttachmentEmbedView } from './AttachmentEmbed';
import { drawViews } from './viewHarness';

afterEach(cleanup);

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const embed = (filename: string, mimeType: string) => ({
  name: 'attachmentEmbed',
  attrs: { attachmentId: `a-${filename}`, projectId: 'p1', filename, mimeType },
});

describe('attachment embeds', () => {
  it('draw an image from its data address, with the framed picture and name until it arrives', async () => {
    let answer: (v: string) => void = () => {};
    const { bridge } = drawViews(AttachmentEmbedView, [embed('chart.png', 'image/png')], {
      handlers: { 'AttachmentAPI.GetDataURL': () => new Promise<string>((r) => (answer = r)) },
    });
    expect(screen.getByText('chart.png').previousSibling?.textContent).toBe('🖼️');
    answer(PNG);
    const img = await screen.findByRole('img', { name: 'chart.png' });
    expect(img.getAttribute('src')).toBe(PNG);
    expect(bridge.calls[0]).toMatchObject({ method: 'GetDataURL', args: ['a-chart.png', 'p1'] });
  });

  it('refuse a data address that is not an image', async () => {
    drawViews(AttachmentEmbedView, [embed('x.png', 'image/png')], {
      handlers: { 'AttachmentAPI.GetDataURL': () => 'javascript:alert(1)' },
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByText('x.png')).toBeTruthy();
  });

  it('open other files through their path, fetched before the click (desktop)', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    drawViews(AttachmentEmbedView, [embed('Q3 report #2.pdf', 'application/pdf')], {
      kind: 'desktop',
      handlers: { 'AttachmentAPI.GetPath': () => '/home/u/.local/share/larkhaven/attachments/p1/ab cd.pdf' },
    });
    const pill = screen.getByText('Q3 report #2.pdf').closest('[data-node-view-wrapper]') as HTMLElement;
    expect(pill.textContent).toBe('📎Q3 report #2.pdf');
    expect(pill.title).toBe('Q3 report #2.pdf · application/pdf');
    await waitFor(() => {
      fireEvent.click(pill);
      expect(open).toHaveBeenCalledWith(
        '/open-file?uri=' + encodeURIComponent('file:///home/u/.local/share/larkhaven/attachments/p1/ab%20cd.pdf'),
        '_blank',
        'noopener',
      );
    });
  });

  it('show the path in the tooltip in browser mode instead of opening', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    drawViews(AttachmentEmbedView, [embed('notes.txt', 'text/plain')], {
      handlers: { 'AttachmentAPI.GetPath': () => '/data/att/notes.txt' },
    });
    const pill = screen.getByText('notes.txt').closest('[data-node-view-wrapper]') as HTMLElement;
    await waitFor(() => expect(pill.title).toBe('notes.txt · text/plain\n/data/att/notes.txt'));
    fireEvent.click(pill);
    expect(open).not.toHaveBeenCalled();
  });
});
