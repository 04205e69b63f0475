import { describeShare } from './catalog-table.mjs';

describeShare(4, 4);
