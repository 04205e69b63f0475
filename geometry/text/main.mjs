// Stands in for the text geometry program until it lands: every request is refused plainly
// (asynchronously, so that the host passes the message on without the error's name).
globalThis.__kvr_build = async () => {
  throw new Error('Bộ dựng hình sản phẩm chữ chưa có trong bản dựng này.');
};
