export function U1Page() {
  return null;
}
