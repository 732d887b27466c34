import { describe, expect, it } from 'vitest';
import { FIRST_RECONNECT_DELAY_MS, nextReconnectDelay } from '../../src/connection/reconnect_delay';

describe('nextReconnectDelay', () => {
  it('grows by half up to 15 s', () => {
    const delays = [FIRST_RECONNECT_DELAY_MS];
    while (delays.length < 8) delays.push(nextReconnectDelay(delays[delays.length - 1]));
    expect(delays).toEqual([2000, 3000, 4500, 6750, 10125, 15000, 15000, 15000]);
  });
});
