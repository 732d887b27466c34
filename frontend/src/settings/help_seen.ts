// Whether the documentation overlay has been seen in this browser. When storage cannot be read the
// answer is unknown, and the overlay must not open by itself.
import { localSettings, type GuardedStorage } from '../ground/storage';
import { HELP_SEEN_KEY } from '../ground/storage_keys';

export type HelpSeen = 'seen' | 'unseen' | 'unknown';

export function helpSeen(storage: GuardedStorage = localSettings): HelpSeen {
  if (!storage.readable(HELP_SEEN_KEY)) return 'unknown';
  return storage.read(HELP_SEEN_KEY) === null ? 'unseen' : 'seen';
}

export function markHelpSeen(storage: GuardedStorage = localSettings): void {
  storage.write(HELP_SEEN_KEY, '1');
}
