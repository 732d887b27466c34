// The page's own local-storage keys; other programs and the help pages read some of them too.
export const THEME_KEY = 'VL_THEME';
export const ALIASES_KEY = 'VL_DEVICE_ALIASES_V2';
export const LOCKS_KEY = 'VL_DEVICE_LOCKS_V1';
export const ORDER_KEY = 'vl.deviceOrder.v1';
export const HELP_SEEN_KEY = 'vl.help.seen';
export const LOG_LEVEL_KEY = 'VL_LOG_LEVEL';
export const LOG_FILTER_KEY = 'VL_LOG_FILTER';
