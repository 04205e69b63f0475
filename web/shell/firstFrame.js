// The moment the shell's first frame is on the screen. The launcher waits for nothing it does not
// show: what it does not need (the workspaces, the test hooks) is asked for from here on.
let markDrawn;
const drawn = new Promise((resolve) => {
  markDrawn = resolve;
});

export function whenShellDrawn() {
  return drawn;
}

// Called from the frame's callback: a task posted there runs after that frame has been painted.
export function shellFrameStarted() {
  setTimeout(markDrawn, 0);
}
