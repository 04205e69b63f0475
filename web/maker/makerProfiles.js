// The user's own Maker presets; this build keeps none yet.
export function importMakerProfiles() {
  return [];
}
