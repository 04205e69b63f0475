import { describeShare } from './catalog-table.mjs';

describeShare(2, 4);
