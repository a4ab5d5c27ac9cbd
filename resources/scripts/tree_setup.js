// Set-up of a JSON tree's engine. The engine has the ES5 JSON object.

// The length of an array (or of any object with a length); 0 for other values.
function get__count(c) {
    if (typeof c === 'object') {
        return c.length;
    }
    return 0;
}
