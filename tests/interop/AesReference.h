#pragma once
// An AES stream reference written here from the published algorithms, on
// Python's hashlib, hmac and the cryptography package's AES: PBKDF2-HMAC-SHA1
// with 1000 rounds, AES-CTR with a little-endian counter from 1, HMAC-SHA1
// cut to 10 bytes. Scripts append their own main part to these functions:
// derive, ctr, decrypt(pw, mode, stream) and encrypt(pw, mode, data).

inline const char* const AesReferenceFunctions = R"(
import sys, os, hashlib, hmac, zlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

def derive(pw, salt, mode):
    k = 8 + 8 * mode
    d = hashlib.pbkdf2_hmac('sha1', pw, salt, 1000, 2 * k + 2)
    return d[:k], d[k:2 * k], d[2 * k:]

def ctr(key, data):
    n = (len(data) + 15) // 16
    counters = b''.join((i + 1).to_bytes(8, 'little') + bytes(8) for i in range(n))
    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    ks = (e.update(counters) + e.finalize())[:len(data)]
    return (int.from_bytes(data, 'big') ^ int.from_bytes(ks, 'big')).to_bytes(len(data), 'big')

def decrypt(pw, mode, s):
    sl = 4 + 4 * mode
    salt, ver, body, code = s[:sl], s[sl:sl + 2], s[sl + 2:len(s) - 10], s[len(s) - 10:]
    ak, mk, v = derive(pw, salt, mode)
    if v != ver:
        raise ValueError('verifier')
    if hmac.new(mk, body, hashlib.sha1).digest()[:10] != code:
        raise ValueError('authentication code')
    return ctr(ak, body)

def encrypt(pw, mode, data):
    salt = os.urandom(4 + 4 * mode)
    ak, mk, v = derive(pw, salt, mode)
    body = ctr(ak, data)
    return salt + v + body + hmac.new(mk, body, hashlib.sha1).digest()[:10]

)";
