// The grid typed as a clerk types, at 1,000 people (month_keys.mjs).
import { gridKeyTests } from './month_keys.mjs';

gridKeyTests(1000);
