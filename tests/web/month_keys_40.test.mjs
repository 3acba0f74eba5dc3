// The grid typed as a clerk types, at 40 people (month_keys.mjs).
import { gridKeyTests } from './month_keys.mjs';

gridKeyTests(40);
