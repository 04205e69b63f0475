// Stands in for the timetable geometry program until it lands: every request is refused plainly.
globalThis.__kvr_build = () => {
  throw new Error('Bộ dựng hình thời khóa biểu chưa có trong bản dựng này.');
};
