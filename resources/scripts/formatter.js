// Code formatter of the script host: lays a script or JSON text out with one
// brace per line and one TAB per level, or compresses it (comments and line
// breaks removed). Entry points: go(code, type, value) and doformat(element).

var FORMAT_DELIMITERS = '\u3000 ,.?!;:\\/<>(){}[]"\'\r\n\t=+-|*%@#$^&';

function CLASS_FORMAT(code) {
    this.code = String(code);
    this.style = 1;      // 0, 1 or other: where "{" goes
    this.compress = false;
}

// Every delimiter is a token of its own; each run of other characters is a word.
CLASS_FORMAT.prototype.tokens = function () {
    var tokens = [];
    var word = '';
    var code = this.code;
    for (var i = 0; i < code.length; i++) {
        var c = code.charAt(i);
        if (FORMAT_DELIMITERS.indexOf(c) >= 0) {
            if (word !== '') {
                tokens.push(word);
                word = '';
            }
            tokens.push(c);
        } else {
            word += c;
        }
    }
    if (word !== '') {
        tokens.push(word);
    }
    return tokens;
};

CLASS_FORMAT.prototype.format = function () {
    var tokens = this.tokens();
    var compress = this.compress;
    var style = this.style;
    var out = [];
    var quote = '';            // the quote that opened the current string
    var blockComment = false;
    var lineComment = false;
    var forHeader = false;
    var level = 0;

    function indent() {
        var text = '';
        for (var n = 0; n < level; n++) {
            text += '\t';
        }
        return text;
    }

    for (var i = 0; i < tokens.length; i++) {
        var t = tokens[i];
        var next = i + 1 < tokens.length ? tokens[i + 1] : null;
        var inComment = blockComment || lineComment;
        var deleting = inComment && compress;

        if (t === '\r') {
            lineComment = false;
            quote = '';
            if (!compress) {
                out.push('\r' + indent());
            }
            continue;
        }
        if (t === '\\') {
            if (!deleting) {
                out.push(t);
            }
            if (i + 2 < tokens.length) {
                var code = next.charCodeAt(0);
                if (code >= 32 && code <= 127) {
                    if (!deleting) {
                        out.push(next);
                    }
                    i++;
                }
            }
            continue;
        }
        if (blockComment) {
            if (t === '*' && next === '/') {
                blockComment = false;
                if (!compress) {
                    out.push('*/');
                }
                i++;
            } else if (!compress) {
                out.push(t);
            }
            continue;
        }
        if (lineComment) {
            if (!compress) {
                out.push(t);
            }
            continue;
        }
        if (quote !== '') {
            out.push(t);
            if (t === quote) {
                quote = '';
            }
            continue;
        }
        if (t === '"' || t === "'") {
            quote = t;
            out.push(t);
            continue;
        }
        if (t === '/' && (next === '*' || next === '/')) {
            if (next === '*') {
                blockComment = true;
            } else {
                lineComment = true;
            }
            if (!compress) {
                out.push(t + next);
            }
            i++;
            continue;
        }
        switch (t) {
        case ' ':
        case '\t':
            break;
        case 'function':
            out.push('function ');
            break;
        case 'for':
            out.push(t);
            forHeader = true;
            break;
        case 'in':
            out.push(' in ');
            break;
        case 'var':
        case 'new':
        case 'return':
        case 'else':
        case 'delete':
        case 'case':
            out.push(t + ' ');
            break;
        case ';':
            if (compress || forHeader) {
                out.push(';');
            } else if (next === '\r' || next === null) {
                out.push(';' + indent());
            } else {
                out.push(';\r\n' + indent());
            }
            break;
        case '{':
            forHeader = false;
            if (compress) {
                out.push('{');
            } else if (style == 0) {
                level++;
                out.push('{\r\n' + indent());
            } else if (style == 1) {
                out.push('\r\n' + indent());
                level++;
                out.push('{\r\n' + indent());
            } else {
                level++;
                out.push('{');
            }
            break;
        case '}':
            if (compress) {
                out.push(next === ';' || next === null ? '}' : '};');
            } else {
                if (level > 0) {
                    level--;
                }
                out.push('\r\n' + indent() + '}');
            }
            break;
        default:
            out.push(t);
            break;
        }
    }
    return out.join('');
};

// Formats the value of a page element (a text box) in place.
function doformat(element, type, value) {
    if (element && typeof element.value === 'string') {
        element.value = go(element.value, type, value);
    }
}

// type 1 compresses; otherwise `value` is the brace style.
function go(code, type, value) {
    var formatter = new CLASS_FORMAT(code);
    if (type == 1) {
        formatter.compress = true;
    } else {
        formatter.style = value;
    }
    return formatter.format();
}
