// Lookups by keys that come from outside (the network, local storage, the user's typing): only a
// map's own entries count, so "constructor" or "__proto__" miss instead of finding what every
// object inherits.
export function hasOwn(object: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}

export function ownEntry<T>(map: Readonly<Record<string, T>>, key: string): T | undefined {
  return hasOwn(map, key) ? map[key] : undefined;
}
