// inputs.js as served: money, date and month fields.
export * from '../inputs.js';
