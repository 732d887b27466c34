// Readers of parsed JSON for the decoder of the program's messages: each checks one value's type
// and range and gives it back, or throws Malformed naming where the value sits ("payload
// .channels[3].pdb") and what was expected there. A reader is given the path of the object that
// holds the value and the value's key, and joins them only when it throws: a message that is
// well-formed builds no text. Plain functions without exception handlers, as the engine compiles
// those into the fastest code. Pure.

export type Fields = Record<string, unknown>;

/** Reads the value at `key` of the object at `at`. */
export type Read<T> = (value: unknown, at: string, key: string | number) => T;

export class Malformed extends Error {
  constructor(at: string, key: string | number, expected: string) {
    const path = typeof key === 'number' ? `${at}[${key}]` : key === '' ? at : `${at}.${key}`;
    super(`${path.replace(/^\./, '') || 'the message'}: not ${expected}`);
  }
}

/** Where a value at `key` of the object at `at` sits, as the path of an object within it. */
export const within = (at: string, key: string | number) => (typeof key === 'number' ? `${at}[${key}]` : `${at}.${key}`);

export function fields(value: unknown, at: string, key: string | number): Fields {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Malformed(at, key, 'an object');
  return value as Fields;
}

export function list<T>(read: Read<T>): Read<T[]> {
  return (value, at, key) => {
    if (!Array.isArray(value)) throw new Malformed(at, key, 'a list');
    const here = within(at, key);
    const items = new Array<T>(value.length);
    for (let i = 0; i < value.length; i++) items[i] = read(value[i], here, i);
    return items;
  };
}

/** An object whose every own field is read by `read`, in a new object. */
export function record<T>(read: Read<T>): Read<Record<string, T>> {
  return (value, at, key) => {
    const here = within(at, key);
    // fromEntries defines each key as a field, a key like "__proto__" too.
    return Object.fromEntries(Object.entries(fields(value, at, key)).map(([name, item]) => [name, read(item, here, name)]));
  };
}

export function orNull<T>(read: Read<T>): Read<T | null> {
  return (value, at, key) => (value === null ? null : read(value, at, key));
}

export const text: Read<string> = (value, at, key) => {
  if (typeof value !== 'string') throw new Malformed(at, key, 'a text');
  return value;
};

export const flag: Read<boolean> = (value, at, key) => {
  if (typeof value !== 'boolean') throw new Malformed(at, key, 'true or false');
  return value;
};

/** A whole number from `min` to `max`. */
export function integer(min: number, max: number): Read<number> {
  return (value, at, key) => {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < min || value > max) {
      throw new Malformed(at, key, `a whole number from ${min} to ${max}`);
    }
    return value;
  };
}

export const finite: Read<number> = (value, at, key) => {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Malformed(at, key, 'a number');
  return value;
};

export const u8 = integer(0, 255);
export const u16 = integer(0, 65535);
export const i16 = integer(-32768, 32767);
export const index = integer(0, Number.MAX_SAFE_INTEGER);
