#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the cases of the tests' tables.

Each seed is laid out the way its target reads its input with libFuzzer's
FuzzedDataProvider: a string is its bytes with every backslash doubled, ended
by a backslash and one other byte; integers and flags are single bytes taken
from the end of the input, the first one read being the last byte.
Usage: python3 fuzz/seeds.py   (rewrites the seed files; other corpus files stay)
"""
import hashlib
import json
import pathlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
REGEXP_CASES = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "regexp_cases.txt"
WIDE = b"\xa1\xa1"
QUOTE_ESCAPE = b"#\xd2\xfd\xba\xc5"


def string(s: bytes) -> bytes:
    return s.replace(b"\\", b"\\\\") + b"\\;"


def small(value: int) -> bytes:
    """An integer of the range -1..254, as ConsumeIntegralInRange(-1, 254) reads it."""
    return bytes([value + 1])


def flag(value: bool) -> bytes:
    return bytes([1 if value else 0])


def utf16(s: str) -> bytes:
    return s.encode("utf-16-le", "surrogatepass")


# text_fuzz: text, pattern, replacement, then (from the end) start, count, flag.
TEXT_CASES = [
    # FindText
    (b"abcabc", b"bc", b"", 1, -1, False),
    (b"abcabc", b"bc", b"", 3, -1, False),
    (b"abcabc", b"", b"", 6, -1, False),
    (b"aBc", b"bc", b"", 1, -1, True),
    (b"Set-COOKIE", b"cookie", b"", 1, -1, True),
    (b"\x81\x5b[x]", b"[", b"", 2, -1, False),
    (b"a\xd6\xd0b", b"\xd6\xd0", b"", 2, -1, False),
    (b"\x81Aa", b"a", b"", 1, -1, True),
    (b"ab\x81", b"\x81", b"", 1, -1, False),
    (b"a\0b", b"\0b", b"", 1, -1, False),
    (b"aaAAaab", b"AAB", b"", 1, -1, True),
    (b"abababAbaBAC", b"ABAC", b"", 1, -1, True),
    (b"\xb0" * 40 + b"[", b"\xb0[", b"", 2, -1, False),
    # ReplaceSubtext (flag: case-sensitive)
    (b"a-b-c", b"-", b"+", 1, -1, False),
    (b"a-b-c", b"-", b"+", 3, 1, False),
    (b"aaaa", b"aa", b"b", 1, -1, False),
    (b"aXa", b"a", b"aa", 1, -1, False),
    (b"set-cookie SET-COOKIE", b"Set-Cookie", b"Set-Cookie", 1, -1, False),
    (b"SET x", b"set", b"get", 1, -1, True),
    (b"\x81\x5b[", b"[", b"(", 1, -1, True),
    # SplitText
    (b";;a=1;;", b";", b"", 1, -1, False),
    (b"a\r\nb\r\n\r\n", b"\r\n", b"", 1, -1, False),
    (b"a; b; ", b"; ", b"", 1, -1, False),
    # Spaces and comparison
    (b"  a b  ", b"A B", b"", 1, -1, False),
    (WIDE + b"a" + WIDE, b"a", b"", 1, -1, True),
    (b"\xb0\xa1\xa1", b" \xb0\xa1" + WIDE, b"", 1, -1, False),
    (b"\xb0A", b"\xb0a", b"", 1, -1, True),
    (b"Location: ", b"location: ", b"", 1, -1, True),
]

# text_between_fuzz: whole, front marker, back marker, then (from the end) start, caseInsensitive.
BETWEEN_CASES = [
    (b"<x><mp3dl>abc</mp3dl></x>", b"<mp3dl>", b"</mp3dl>", 0, False),
    (b"<mp3dl></mp3dl>", b"<mp3dl>", b"</mp3dl>", 0, False),
    (b"</mp3dl><mp3dl>abc", b"<mp3dl>", b"</mp3dl>", 0, False),
    (b"<MP3DL>abc</MP3DL>", b"<mp3dl>", b"</mp3dl>", 0, True),
    (b"Set-Cookie: a=1; path=/", b"Set-Cookie:", b";", 0, False),
    (b"x/1/2/", b"/", b"/", 0, False),
    (b"[1][2]", b"[", b"]", 3, False),
    (b"abcd", b"bc", b"cd", 0, False),
    (b"abc;def", b"", b";", 5, False),
    (b"\x81\x5b[x]", b"[", b"]", 0, False),
    (b'a="q"', b"a=" + QUOTE_ESCAPE, QUOTE_ESCAPE, 0, False),
    (b"<a>\xb0]x]", b"<a>", b"]", 0, False),
]

# cookies_fuzz: cookies, then newCookies to the end.
COOKIE_CASES = [
    (b"uid=7; lang=en; theme=dark", b"lang=fr; theme=deleted; seen=1"),
    (b"a=1; b=2; a=3", b""),
    (b"a = 1 ;b=2", b""),
    (b"a=1; b=2", b"a=deleted"),
    (b"a=1", b"a = deleted"),
    (b"", b"x=deleted; y=1"),
    (b"SID=1", b"sid=2"),
    (b"flag; a=1", b"flag"),
    (b"t=x=1", b"t=y"),
    (b"", b"a=1; a=1"),
    (b"", b"=deleted"),
    (b"", b";;a=1;;"),
    (b"", b"a=1;;b=2;;c=3"),
    (b"", b"a=1;;a=1"),
    (b"a" + WIDE + b"=" + WIDE + b"1", WIDE + b"b=2" + WIDE + b";" + WIDE + b"c=3"),
    (b"\xb0\xa1\xa1=1", b"\xb0\xa1=2"),
    (b"\xb0\xa1" + WIDE + b"=1", b"\xb0\xa1=2"),
    (b"b=1", b"a=\x81;b=2"),
    (b"a=\\1", b"a\\=2"),
]

# codepage_fuzz and text_convert_fuzz: raw bytes, read as GBK and as UTF-16LE code units.
CONVERSION_CASES = [
    b"ab\xd6\xd0",
    b"\x80",
    b"a\x81",
    b"\x81\x20z",
    b"\xfd\x9c",
    b"\xd6\xd0\xce\xc4 mixed \x80 text",
    b"http://player.example/a?b=c",
    WIDE,
    utf16("a\ud800b"),
    utf16("\u0e01"),
    utf16("e\u0301q\u0301"),
    utf16("\u4e2d\u20ac\0a"),
    bytes.fromhex("2D4E0000"),
    bytes.fromhex("610000006200"),
    bytes.fromhex("AC20"),
    # Found by codepage_fuzz: U+2062, default-ignorable and not in the code page, was dropped.
    utf16("\0\u2062"),
]


# regex_matcher_fuzz: pattern, subject, then the replacement to the end; the last byte holds the
# switches: 1 case-sensitive, 2 multi-line, 4 global, 8 "#引号" translated.
DEFAULT_SWITCHES = 2 | 4
REGEX_CASES = [
    (b"(\\w+)=(\\d+)", b"a=1 b=22", b"$2=$1", DEFAULT_SWITCHES),
    (b"<meta.+?charset=[^\\w]?([-\\w]+)", b'<html><head><meta charset="utf-8"><title>', b"", DEFAULT_SWITCHES),
    (b"<meta.+?charset=[^\\w]?([-\\w]+)", b"<meta\ncharset=utf-8>", b"", DEFAULT_SWITCHES),
    (b"content=" + QUOTE_ESCAPE + b"(\\w+)" + QUOTE_ESCAPE, b'<a content="abc">', b"", DEFAULT_SWITCHES | 8),
    (b"b", b"\xd6\xd0\xce\xc4ab", b"", DEFAULT_SWITCHES),
    (b"\xd6\xd0(.)", b"a\xd6\xd0\xce\xc4", b"<$1>", DEFAULT_SWITCHES),
    (b"b", b"Bb", b"", DEFAULT_SWITCHES | 1),
    (b"(a)-(a)", b"a-a", b"$2$1$$", DEFAULT_SWITCHES),
    (b"$", b"ab", b"$`|$'", DEFAULT_SWITCHES),
    (b"(x*)a", b"ba", b"", DEFAULT_SWITCHES),
    (b"(a)|(b)", b"b", b"$1$2", DEFAULT_SWITCHES),
    (b"x*", b"ab", b"-", DEFAULT_SWITCHES),
    (b"^\\w", b"ab\ncd", b"", 4),
    (b"\\d", b"1 2 3", b"", DEFAULT_SWITCHES),
    (b"a(b", b"ab", b"", DEFAULT_SWITCHES),
]


def regex_cases_from_table() -> list:
    """The cases of the engine's table, whose comment lines hold them as JSON."""
    cases = []
    for line in REGEXP_CASES.read_text(encoding="utf-8").splitlines():
        if not line.startswith("# {"):
            continue
        case = json.loads(line[2:])
        flags = case.get("flags", "")
        switches = (0 if "i" in flags else 1) | (2 if "m" in flags else 0) | (4 if "g" in flags else 0)
        gbk = [case.get(key, "").encode("gbk", "replace") for key in ("pattern", "subject", "replacement")]
        cases.append((gbk[0], gbk[1], gbk[2], switches))
    return cases


# winhttp_crack_url_fuzz: six buffer sizes for the copies (scheme, user, password, host, path,
# extra), the url in UTF-16LE, then a last byte: odd ends the url at its first zero character.
CRACK_CASES = [
    "http://example.com/a/b?x=1#f",
    "HTTPS://h:8443",
    "https://h/",
    "http://h:/p",
    "http://h?q=1/2",
    "http://h/p#frag?not-query",
    "http://user:pw@h:81/p",
    "http://a@b@h/p",
    "http://u:@h/",
    "http://[::1]:8080/x",
    "http://\u4e2d\u6587.cn/\u8def?\u95ee",
    "http://h/a b\r\nc",
    "http://h:99999/",
    "http://[::1/",
    "http://127.0.0.1:1/",
]

# web_request_fuzz: raw headers, the caller's cookies, then the body to the end; the last three
# bytes are the failing read's number, the chunk size (0: one chunk) and flags: 1 cookies
# provided, 2 a read fails, 4 the header query fails.
OK = b"HTTP/1.1 200 OK\r\n"
RESPONSE_CASES = [
    (OK + b"\r\n", b"", b"<mp3dl>x</mp3dl>", 0, 0, 0),
    (b"HTTP/1.1 404 Not Found\r\n\r\n", b"", b"", 0, 0, 0),
    (b"HTTP/2 200 OK\r\n\r\n", b"", b"x", 0, 0, 0),
    (b"HTTP/1.1\r\n\r\n", b"", b"", 0, 0, 0),
    (b"HTTP/1.1 200 OK", b"", b"", 0, 0, 0),
    (OK + b"set-cookie: a=1; path=/\r\nX-Info: SET-COOKIE here\r\n\r\n", b"", b"", 0, 0, 0),
    (OK + b"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\n", b"c=3; a=0", b"", 0, 0, 1),
    (OK + b"Set-Cookie: flag\r\nSet-Cookie: ; path=/\r\n\r\n", b"", b"", 0, 0, 0),
    (OK + b"Set-Cookie: \xa1\xa1 a=1 \xa1\xa1;\r\nSet-Cookie:\ta=1\r\n\r\n", b"x=deleted", b"", 0, 0, 1),
    (OK + b"Location: /a\r\nlocation: /b\r\nLocation:/c\r\nContent-Location: /d\r\n\r\n", b"", b"", 0, 0, 0),
    (OK + b"Location: /c; Set-Cookie: q=1\r\nLocation: \r\n\r\n", b"", b"", 0, 0, 0),
    (OK + b"Set-Cookie: a=1\r\n\r\n", b"z=26", b"abcde", 0, 2, 1),
    (OK + b"Set-Cookie: a=1\r\n\r\n", b"z=26", b"ab\0cd", 0, 0, 1),
    (OK + b"\r\n", b"", b"abcdef", 3, 2, 2),
    (OK + b"\r\n", b"", b"abcd", 2, 2, 2 | 4),
    (OK + b"\r\n", b"", b"ab", 0, 0, 4),
    (OK + b"\r\n", b"", '<meta charset="utf-8">\u4e2d\u6587'.encode("utf-8"), 0, 5, 0),
    (OK + b"\r\n", b"", b'<meta content="text/html; charset=gb2312">\xd6\xd0', 0, 0, 0),
    (OK + b"\r\n", b"", b"<META CONTENT='TEXT/HTML; CHARSET=GBK'>\xd6\xd0", 0, 0, 0),
    (OK + b"\r\n", b"", b"<p>charset=big5</p>", 0, 0, 0),
    (OK + b"\r\n", b"", b"<meta charset=\"windows-1251\">\xe0\xe1", 0, 0, 0),
    (OK + b"\r\n", b"", b"x\0<meta charset=utf-8>", 0, 0, 0),
]


def write(target: str, seeds: list) -> None:
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for seed in seeds:
        (folder / ("seed-" + hashlib.sha1(seed).hexdigest()[:16])).write_bytes(seed)


def main() -> None:
    write("text_fuzz", [string(t) + string(p) + string(r) + flag(f) + small(c) + small(s)
                        for t, p, r, s, c, f in TEXT_CASES])
    write("text_between_fuzz", [string(w) + string(a) + string(b) + flag(f) + small(s)
                                for w, a, b, s, f in BETWEEN_CASES])
    write("cookies_fuzz", [string(c) + n for c, n in COOKIE_CASES])
    write("codepage_fuzz", CONVERSION_CASES)
    write("text_convert_fuzz", CONVERSION_CASES)
    write("regex_matcher_fuzz", [string(p) + string(s) + r + bytes([w])
                                 for p, s, r, w in REGEX_CASES + regex_cases_from_table()])
    sizes = [bytes([255] * 6), bytes([5, 0, 0, 2, 255, 1])]
    write("winhttp_crack_url_fuzz", [sizes[i % 2] + utf16(url) + flag(i % 3 == 2) for i, url in enumerate(CRACK_CASES)])
    write("web_request_fuzz", [string(h) + string(c) + b + bytes([fail, chunk, flags])
                               for h, c, b, fail, chunk, flags in RESPONSE_CASES])


if __name__ == "__main__":
    main()
