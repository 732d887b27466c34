// The overview shows four tiles a page, two to a row.
export const TILES_PER_PAGE = 4;
export const TILE_COLUMNS = 2;

export function pageCount(deviceCount: number): number {
  return Math.max(1, Math.ceil(deviceCount / TILES_PER_PAGE));
}

/** The page to show (from 1): the chosen one, or the last when there are fewer pages now. */
export function shownPage(chosen: number, deviceCount: number): number {
  return Math.min(Math.max(1, chosen), pageCount(deviceCount));
}

export function pageSlice<T>(items: readonly T[], page: number): T[] {
  return items.slice((page - 1) * TILES_PER_PAGE, page * TILES_PER_PAGE);
}
