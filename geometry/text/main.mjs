// Stands in for the text geometry program until it lands: every request is refused plainly.
globalThis.__kvr_build = () => {
  throw new Error('Bộ dựng hình sản phẩm chữ chưa có trong bản dựng này.');
};
