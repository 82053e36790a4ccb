// Makes regexp_cases.txt, the expected answers of the regular-expression object,
// from node's ECMAScript engine. Run once after changing the cases:
//   node tests/data/regexp_cases.js > tests/data/regexp_cases.txt
// The cases keep to what the scripting engines' dialect and today's ECMAScript
// read alike (no "." or "$" next to "\r", no Unicode spaces for "\s", no capture
// groups repeated with a quantifier, no lookbehind or named groups).
//
// Output, one case after another:
//   # the case as JSON, for people
//   case
//   pattern S / flags i,g,m or - / subject S / replacement S (when the case replaces)
//   error                               when the pattern is refused
//   match FIRSTINDEX S S...             value, then each sub-match (u: took no part)
//   replaced S
//   end
// where S is "s:" followed by four hex digits per UTF-16 code unit.
'use strict';

const cases = [
  // The worked example and the charset declaration.
  { pattern: '(\\w+)=(\\d+)', flags: 'igm', subject: 'a=1 b=22', replacement: '$2=$1' },
  { pattern: '<meta.+?charset=[^\\w]?([-\\w]+)', flags: 'igm',
    subject: '<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>' },
  { pattern: '<meta.+?charset=[^\\w]?([-\\w]+)', flags: 'igm', subject: '<META CHARSET="Big5">\n<meta charset=gbk>' },
  { pattern: '<meta.+?charset=[^\\w]?([-\\w]+)', flags: 'igm', subject: '<meta\ncharset=utf-8>' },
  { pattern: '<meta.+?charset=[^\\w]?([-\\w]+)', flags: 'igm', subject: '<meta charset= "utf-8">' },
  // Greedy and lazy repetition, counted repetition.
  { pattern: '<.+>', flags: 'g', subject: '<a><b>' },
  { pattern: '<.+?>', flags: 'g', subject: '<a><b>' },
  { pattern: '\\d{2,3}', flags: 'g', subject: '1 12 1234 12345' },
  { pattern: 'a{2}?b', flags: 'g', subject: 'aab aaab' },
  { pattern: 'x{,2}', flags: 'g', subject: 'x{,2} xx' },
  // Lookahead, back-references.
  { pattern: '\\w+(?=,)', flags: 'g', subject: 'one, two three, four' },
  { pattern: '\\b(?!un)\\w+', flags: 'g', subject: 'unit test unto done' },
  { pattern: '(?=(\\w+))\\w', flags: 'g', subject: 'ab cd' },
  { pattern: '(\\w)\\1', flags: 'g', subject: 'aabbcd eef' },
  { pattern: '(a)\\1', flags: 'ig', subject: 'aA Aa ab' },
  { pattern: '(a)?\\1b', flags: 'g', subject: 'b aab' },
  { pattern: '(a)|(b)', flags: 'g', subject: 'ab' },
  // Lines: ^ and $ with and without Multiline; "." stops at a line feed.
  { pattern: '^\\w+', flags: 'gm', subject: 'one\ntwo\nthree' },
  { pattern: '^\\w+', flags: 'g', subject: 'one\ntwo\nthree' },
  { pattern: '\\w+$', flags: 'gm', subject: 'one\ntwo\n' },
  { pattern: '\\w+$', flags: 'g', subject: 'one\ntwo\n' },
  { pattern: '^', flags: 'gm', subject: 'a\nb\n', replacement: '> ' },
  { pattern: 'a.c', flags: 'g', subject: 'a\nc abc a\tc' },
  { pattern: '[^]+', flags: '', subject: 'a\nb' },
  { pattern: 'a[]', flags: 'g', subject: 'a[]' },
  // Empty matches move on by one code unit.
  { pattern: 'x*', flags: 'g', subject: 'abc' },
  { pattern: 'b*', flags: 'g', subject: 'abbc', replacement: '-' },
  { pattern: 'a*?', flags: 'g', subject: 'aa' },
  // Classes and escapes.
  { pattern: '[\\w-]+', flags: 'g', subject: 'x-1_y z!' },
  { pattern: '[^\\d\\s]+', flags: 'g', subject: 'ab1 c\td9e' },
  { pattern: '[\\w.]+@[\\w.]+', flags: 'g', subject: 'mail j.doe@example.com now' },
  { pattern: '\\s+', flags: 'g', subject: 'a b\t\tc\nd\u000be\ff' },
  { pattern: '\\W+', flags: 'gi', subject: 'ks-KS,\u4e2d' },
  { pattern: '\\u4e2d\\x41', flags: 'g', subject: '\u4e2dA \u4e2da' },
  { pattern: '\\x4g\\u12', flags: 'g', subject: 'x4gu12' },
  { pattern: '\\A\\p\\e', flags: 'g', subject: 'Ape' },
  { pattern: '\\v', flags: 'g', subject: 'v\u000bv' },
  { pattern: '\\101\\0', flags: 'g', subject: 'A\u0000' },
  { pattern: '[[:alpha:]]', flags: 'g', subject: 'a:]' },
  { pattern: '\\cJ', flags: 'g', subject: 'a\nb' },
  { pattern: '\\bfoo\\b', flags: 'g', subject: 'foo\u4e2dfoo_foo foo' },
  { pattern: '\\B\\w', flags: 'g', subject: 'ab c de' },
  { pattern: '[\\b]', flags: 'g', subject: 'a\bb' },
  { pattern: '[a\\-z]+', flags: 'g', subject: 'b-az' },
  { pattern: '[\\w-z]+', flags: 'g', subject: 'a-z_y!' },
  { pattern: '(?:ab)+|c?', flags: 'g', subject: 'ababcx' },
  { pattern: 'a(?!b)', flags: 'gi', subject: 'ab aC A' },
  { pattern: '\\12(a)', flags: 'g', subject: '\na' },
  { pattern: '(a)\\2', flags: 'g', subject: 'a\u0002' },
  // Beyond ASCII: case folding, Chinese, surrogate pairs counted as two code units.
  { pattern: '\u00e9+', flags: 'gi', subject: 'x\u00c9\u00e9\u00c8' },
  { pattern: '\u043f\u0440\u0438\u0432\u0435\u0442', flags: 'gi', subject: '\u041f\u0420\u0418\u0412\u0415\u0422!' },
  { pattern: '\u03c3', flags: 'gi', subject: '\u03a3\u03c3\u03c2' },
  { pattern: '\u4e2d(.)\u56fd', flags: 'g', subject: '\u4e2d\u534e\u56fd \u4e2d\u7f8e\u56fd', replacement: '[$1]' },
  { pattern: '.', flags: 'g', subject: 'a\ud83d\ude00b' },
  { pattern: '\\w+', flags: 'g', subject: '\u00fcber caf\u00e9 na\u00efve' },
  // Replace and its references.
  { pattern: '(\\w+)@(\\w+)', flags: 'g', subject: 'joe@host ann@box', replacement: '$2 at $1' },
  { pattern: 'b', flags: 'g', subject: 'abc', replacement: '[$`|$&|$\'|$$]' },
  { pattern: '(b)', flags: 'g', subject: 'abc', replacement: '$10 $01 $0 $2 $00 $' },
  { pattern: '(a)(b)?', flags: 'g', subject: 'ab a', replacement: '<$2$1>' },
  { pattern: 'o', flags: '', subject: 'foo boo', replacement: '0' },
  { pattern: 'O', flags: 'g', subject: 'foo boo', replacement: '0' },
  // Refused patterns.
  { pattern: '(', flags: 'g', subject: 'x' },
  { pattern: 'a**', flags: 'g', subject: 'x' },
  { pattern: 'a++', flags: 'g', subject: 'x' },
  { pattern: '[b-a]', flags: 'g', subject: 'x' },
  { pattern: '(?i)a', flags: 'g', subject: 'x' },
  { pattern: 'a\\', flags: 'g', subject: 'x' },
  { pattern: '(*ACCEPT)a', flags: 'g', subject: 'x' },
  { pattern: 'a{2,1}', flags: 'g', subject: 'x' },
  { pattern: '[abc', flags: 'g', subject: 'x' },
  { pattern: '\\b+', flags: 'g', subject: 'x' },
  { pattern: '{2}a', flags: 'g', subject: 'x' },
  { pattern: 'a|*', flags: 'g', subject: 'x' },
];

function hex(s) {
  let out = 's:';
  for (let i = 0; i < s.length; ++i) {
    out += s.charCodeAt(i).toString(16).padStart(4, '0');
  }
  return out;
}

function token(s) {
  return s === undefined ? 'u' : hex(s);
}

// Execute as the scripting engines run it: the first match, or all of them with an
// empty match moving the search on by one code unit.
function execute(re, subject) {
  const found = [];
  if (!re.global) {
    const m = re.exec(subject);
    if (m) found.push(m);
    return found;
  }
  re.lastIndex = 0;
  let m;
  while ((m = re.exec(subject)) !== null) {
    found.push(m);
    if (m[0].length === 0) re.lastIndex++;
  }
  return found;
}

const lines = [];
for (const c of cases) {
  lines.push('# ' + JSON.stringify(c));
  lines.push('case');
  lines.push('pattern ' + hex(c.pattern));
  lines.push('flags ' + (c.flags || '-'));
  lines.push('subject ' + hex(c.subject));
  if (c.replacement !== undefined) lines.push('replacement ' + hex(c.replacement));
  let re;
  try {
    re = new RegExp(c.pattern, c.flags);
  } catch (e) {
    lines.push('error');
    lines.push('end');
    continue;
  }
  for (const m of execute(re, c.subject)) {
    lines.push(['match', m.index, ...Array.from(m, token)].join(' '));
  }
  if (c.replacement !== undefined) {
    lines.push('replaced ' + hex(c.subject.replace(new RegExp(c.pattern, c.flags), c.replacement)));
  }
  lines.push('end');
}
process.stdout.write(lines.join('\n') + '\n');
