import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { UnknownNode } from './UnknownNode';

afterEach(cleanup);

describe('UnknownNode', () => {
  it('names the type as text, even when the type looks like markup', () => {
    render(<UnknownNode type={'urn:lh:node:<img src=x onerror=alert(1)>'} />);
    expect(screen.getByRole('note').textContent).toBe('Unknown node type: urn:lh:node:<img src=x onerror=alert(1)>');
    expect(document.querySelector('img')).toBeNull();
  });
});
