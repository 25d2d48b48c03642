import { afterAll, describe, expect, it } from 'vitest';

import {
  dateFieldToWire,
  dateTimeFieldToWire,
  dayHeading,
  localDayKey,
  localDaysFrom,
  monthDayTime,
  wireToDateField,
  wireToDateTimeField,
} from './dateForms';

// Berlin changes its clocks on 2026-03-29 (02:00 → 03:00) and 2026-10-25 (03:00 → 02:00).
// Set before the tables below build their dates.
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  process.env.TZ = savedTz;
});

describe('date field text', () => {
  it.each([
    ['2026-03-28', '2026-03-28T00:00:00+01:00'],
    // The offset is that of the chosen midnight, not of the day before the change.
    ['2026-03-30', '2026-03-30T00:00:00+02:00'],
    ['2026-10-26', '2026-10-26T00:00:00+01:00'],
    ['', ''],
    ['not a day', ''],
  ])('%s is sent as %s', (day, wire) => {
    expect(dateFieldToWire(day)).toBe(wire);
  });

  it.each([
    ['2026-03-30T00:00:00+02:00', '2026-03-30'],
    // A day stored from another zone keeps its day instead of shifting to the previous one.
    ['2026-03-30T00:00:00-07:00', '2026-03-30'],
    ['', ''],
  ])('%s fills the field with %s', (wire, day) => {
    expect(wireToDateField(wire)).toBe(day);
  });
});

describe('reminder time text', () => {
  it.each([
    ['2026-03-28T09:30', '2026-03-28T08:30:00Z'],
    ['2026-03-29T09:30', '2026-03-29T07:30:00Z'],
    ['2026-10-25T12:00', '2026-10-25T11:00:00Z'],
    ['', ''],
  ])('the local time %s is sent as %s', (local, wire) => {
    expect(dateTimeFieldToWire(local)).toBe(wire);
    if (wire) expect(wireToDateTimeField(wire)).toBe(local);
  });

  it('shows month, day, a middle dot and the local time', () => {
    expect(monthDayTime('2026-03-29T07:30:00Z')).toBe('Mar 29 · 09:30');
    expect(monthDayTime('garbage')).toBe('garbage');
  });
});

describe('local days across a clock change', () => {
  it.each([
    // 23-hour day: a millisecond division would round these wrongly.
    [new Date(2026, 2, 29, 23, 30), new Date(2026, 2, 28, 0, 10), 1],
    [new Date(2026, 2, 30, 0, 0), new Date(2026, 2, 29, 0, 0), 1],
    // 25-hour day.
    [new Date(2026, 9, 25, 23, 59), new Date(2026, 9, 25, 0, 0), 0],
    [new Date(2026, 9, 24, 23, 59), new Date(2026, 9, 26, 0, 1), -2],
  ])('%s is %i days from %s', (at, now, days) => {
    expect(localDaysFrom(at, now)).toBe(days);
  });

  it('keys a moment by its local day, not its UTC day', () => {
    expect(localDayKey(new Date('2026-03-29T23:30:00Z'))).toBe('2026-03-30');
  });

  it.each([
    ['2026-03-29', 'Today'],
    ['2026-03-28', 'Yesterday'],
    ['2026-03-27', 'Friday, Mar 27'],
  ])('heads the day %s with "%s"', (day, heading) => {
    expect(dayHeading(day, new Date(2026, 2, 29, 0, 30))).toBe(heading);
  });
});
