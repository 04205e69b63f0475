// Where the font list opens: under the trigger when there is room (220 px, or more room than
// above), else over it; never wider than the window allows, never taller than 360 px.
export const DEFAULT_POPOVER_BOX = { left: 0, top: 0, width: 280, height: 320 };

export function placePopover(trigger, viewport) {
  const width = Math.min(Math.max(trigger.width, 270), viewport.width - 16);
  const roomBelow = viewport.height - trigger.bottom - 12;
  const roomAbove = trigger.top - 12;
  const below = roomBelow >= 220 || roomBelow >= roomAbove;
  const height = Math.min(360, below ? roomBelow : roomAbove);
  const left = Math.min(trigger.left, viewport.width - width - 8);
  const top = below ? trigger.bottom + 5 : Math.max(8, trigger.top - height - 5);
  return { left, top, width, height };
}
