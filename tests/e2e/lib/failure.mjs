// A failed card reply names its reason with one key of a vocabulary shared by every encoder model.
import assert from 'node:assert/strict';

export const errorCodes = ['no-driver', 'library-missing', 'library-incompatible', 'encoder-not-found', 'no-card',
                           'wrong-card', 'refused', 'invalid-input', 'not-supported', 'cloud-failed', 'unknown'];

// The reply without its "errorCode", once that is known to be a key of the vocabulary; which key
// a model gives is its driver's tests' business.
export function withoutErrorCode({ errorCode, ...reply }) {
    assert.ok(errorCodes.includes(errorCode), `errorCode ${JSON.stringify(errorCode)}`);
    return reply;
}
