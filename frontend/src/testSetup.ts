// Page tests run many files at once on a small machine: screens load their code on first use and
// answer after a bridge round trip, which can take longer than Testing Library's default second.
// Waiting longer costs nothing when the answer comes at once.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 5000 });
