// The current experience policy as React state: a view that reads it this way is drawn again
// whenever a refresh replaces the policy.
import { useSyncExternalStore } from "react";
import { currentExperiencePolicy, subscribeExperiencePolicy } from "./experiencePolicy.js";

export function useExperiencePolicy() {
  return useSyncExternalStore(subscribeExperiencePolicy, currentExperiencePolicy);
}
