// The name and password a phone reads from the pairing QR code. Each attempt
// makes new ones; they live only in the memory of that attempt.

export interface Credentials {
  name: string;
  password: string;
}

// 32 letters and digits without look-alikes (no 0/o, 1/l): a random byte's
// low five bits pick one with equal chance, and none of them needs escaping
// in the QR text (';', ',', ':', '\\' and '"' would).
const ALPHABET = 'abcdefghijkmnpqrstuvwxyz23456789';
const NAME_CHARS = 10;
const PASSWORD_CHARS = 16; // 80 bits

type RandomFill = (bytes: Uint8Array<ArrayBuffer>) => Uint8Array;
const systemRandom: RandomFill = (bytes) => crypto.getRandomValues(bytes);

function randomText(length: number, fill: RandomFill): string {
  const bytes = fill(new Uint8Array(length));
  return Array.from(bytes, (b) => ALPHABET[b & 31]).join('');
}

/** Fresh, cryptographically random credentials for one pairing attempt. */
export function newCredentials(fill: RandomFill = systemRandom): Credentials {
  return { name: `kestrix-${randomText(NAME_CHARS, fill)}`, password: randomText(PASSWORD_CHARS, fill) };
}

/** The text of the QR code that Android's "pair device with QR code" screen reads. */
export function pairingQrText(c: Credentials): string {
  return `WIFI:T:ADB;S:${c.name};P:${c.password};;`;
}
