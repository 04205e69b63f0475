import { describeShare } from './catalog-table.mjs';

describeShare(1, 4);
