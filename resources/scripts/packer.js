// Packer of the script host: packs a script into the self-extracting
// "eval(function(p,a,c,k,e,d){...})" form (encode) and unpacks that form
// (uncode). Unpacking reads the packed form as data: the packed text is never
// run, so a text that only looks packed cannot execute anything.

// The radix of the packed form.
var a = 62;

// The base-62 code of a number: 0-9 and a-z for 0..35, A-Z for 36..61, more
// significant digits first.
function num(c) {
    return (c < a ? '' : num(parseInt(c / a, 10))) +
        ((c = c % a) > 35 ? String.fromCharCode(c + 29) : c.toString(36));
}

// The number that a base-62 code stands for.
function numValue(code) {
    var value = 0;
    for (var i = 0; i < code.length; i++) {
        var ch = code.charCodeAt(i);
        var digit = ch >= 65 && ch <= 90 ? ch - 29 : parseInt(code.charAt(i), 36);
        value = value * a + digit;
    }
    return value;
}

var PACKED_HEAD = "eval(function(p,a,c,k,e,d){e=function(c){return(c<a?'':e(parseInt(c/a)))+" +
    "((c=c%a)>35?String.fromCharCode(c+29):c.toString(36))};if(!''.replace(/^/,String)){while(c--)" +
    "d[e(c)]=k[c]||e(c);k=[function(e){return d[e]}];e=function(){return'\\\\w+'};c=1};while(c--)" +
    "if(k[c])p=p.replace(new RegExp('\\\\b'+e(c)+'\\\\b','g'),k[c]);return p}(";

function encode(code) {
    code = String(code).replace(/[\r\n]+/g, '');
    // Backslashes and apostrophes are escaped, so the payload reads back as it was.
    code = code.replace(/([\\'])/g, '\\$1');
    var found = code.match(/\b\w+\b/g) || [];
    found.sort();
    var words = [];
    var index = {};
    for (var i = 0; i < found.length; i++) {
        if (!Object.prototype.hasOwnProperty.call(index, '$' + found[i])) {
            index['$' + found[i]] = words.length;
            words.push(found[i]);
        }
    }
    // One pass over the code, so that no code is replaced twice.
    code = code.replace(/\b\w+\b/g, function (word) {
        return num(index['$' + word]);
    });
    for (var j = 0; j < words.length; j++) {
        if (num(j) === words[j]) {
            words[j] = '';
        }
    }
    return PACKED_HEAD + "'" + code + "'," + a + ',' + words.length + ",'" + words.join('|') +
        "'.split('|'),0,{}))";
}

// Reads a single-quoted literal starting at text[start] (the quote); returns
// [value, index after the closing quote] or null.
function readLiteral(text, start) {
    if (text.charAt(start) !== "'") {
        return null;
    }
    var value = '';
    var escapes = {n: '\n', r: '\r', t: '\t', b: '\b', f: '\f', v: '\v', '0': '\0'};
    for (var i = start + 1; i < text.length; i++) {
        var ch = text.charAt(i);
        if (ch === "'") {
            return [value, i + 1];
        }
        if (ch === '\\') {
            i++;
            var e = text.charAt(i);
            value += Object.prototype.hasOwnProperty.call(escapes, e) ? escapes[e] : e;
        } else {
            value += ch;
        }
    }
    return null;
}

// The source text of a script in the packed form; empty for any other text.
function uncode(code) {
    code = String(code).replace(/^\s*eval/, '');
    var start = code.indexOf("return p}(");
    if (start < 0) {
        return '';
    }
    var payload = readLiteral(code, start + 10);
    if (!payload) {
        return '';
    }
    var rest = /^\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*/.exec(code.substring(payload[1]));
    if (!rest) {
        return '';
    }
    var radix = parseInt(rest[1], 10);
    var words = readLiteral(code, payload[1] + rest[0].length);
    if (!words || radix !== a) {
        return '';
    }
    var dictionary = words[0].split('|');
    return payload[0].replace(/\b\w+\b/g, function (word) {
        var entry = dictionary[numValue(word)];
        return entry ? entry : word;
    });
}
