import { describeShare } from './catalog-table.mjs';

describeShare(3, 4);
