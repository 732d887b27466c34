import { describe, expect, it } from 'vitest';
import { channelNameFromText, channelNameIn, firstCodePoints } from '../../src/settings/channel_names';
import { helpSeen, markHelpSeen } from '../../src/settings/help_seen';
import { guardStorage, type StorageLike } from '../../src/ground/storage';
import { MemoryStorage } from '../support/memory_storage';

describe('channel names', () => {
  it.each([
    { text: 'Overheads', name: 'Overhe' },
    { text: '   ', name: null },
    { text: '', name: null },
    { text: '  Kick drum  ', name: 'Kick d' },
    { text: '🎤🎸🥁🎹🎺🎻', name: '🎤🎸🥁🎹🎺🎻' },
    { text: '🎤🎸🥁🎹🎺🎻🎷', name: '🎤🎸🥁🎹🎺🎻' },
    { text: '👍🏽Vox', name: '👍🏽Vox' },
  ])('"$text" is sent as $name', ({ text, name }) => {
    expect(channelNameFromText(text)).toBe(name);
  });

  it('counts code points, not UTF-16 units', () => {
    expect(firstCodePoints('🎤🎸🥁🎹🎺🎻', 6)).toHaveLength(12);
  });

  it('looks a name up by device name and channel number', () => {
    const names = { 'mk8-0a1b2c': { '3': 'Snare', '10': 'Vox' } };
    expect(channelNameIn(names, 'mk8-0a1b2c', 3)).toBe('Snare');
    expect(channelNameIn(names, 'mk8-0a1b2c', 10)).toBe('Vox');
    expect(channelNameIn(names, 'mk8-0a1b2c', 4)).toBeNull();
    expect(channelNameIn(names, 'mk8-0a1b2c', Number.NaN)).toBeNull();
    expect(channelNameIn(names, 'mk8-0a1b2c', '3')).toBeNull();
    expect(channelNameIn(names, null, 3)).toBeNull();
    expect(channelNameIn(names, 'constructor', 3)).toBeNull();
  });
});

describe('help seen', () => {
  it('is unseen without the entry, seen with it, unknown without storage', () => {
    const memory = new MemoryStorage();
    const storage = guardStorage(() => memory);
    expect(helpSeen(storage)).toBe('unseen');
    markHelpSeen(storage);
    expect(memory.getItem('vl.help.seen')).toBe('1');
    expect(helpSeen(storage)).toBe('seen');
    const broken = guardStorage((): StorageLike => {
      throw new Error('disabled');
    });
    expect(helpSeen(broken)).toBe('unknown');
  });
});
