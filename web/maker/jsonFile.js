// Reads a JSON file the user picked, refusing a file over `maxBytes` before reading it. A file
// that is not JSON fails with the caller's own sentence rather than the parser's English one.
export async function readJsonFile(file, { maxBytes, tooBig, unreadable }) {
  if (!file) throw new Error(unreadable);
  if (file.size > maxBytes) throw new Error(tooBig);
  const text = await file.text();
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(unreadable);
  }
}

export const errorMessage = (error, fallback) => {
  if (typeof error?.message === "string" && error.message !== "") return error.message;
  return fallback;
};
