// A failed card reply names its reason with one key of a vocabulary shared by every encoder model.
import assert from 'node:assert/strict';

export const errorCodes = ['no-driver', 'library-missing', 'library-incompatible', 'encoder-not-found', 'no-card',
                           'wrong-card', 'refused', 'invalid-input', 'not-supported', 'cloud-failed', 'unknown'];

// The reply without its "errorCode" and "hint", once the key is known to be of the vocabulary and
// the hint a Chinese sentence; which key a model gives is its driver's tests' business.
export function withoutErrorCode({ errorCode, hint, ...reply }) {
    assert.ok(errorCodes.includes(errorCode), `errorCode ${JSON.stringify(errorCode)}`);
    assert.match(hint, /^\p{Script=Han}.*。$/u, `hint ${JSON.stringify(hint)}`);
    return reply;
}
