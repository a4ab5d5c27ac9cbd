// Set-up of a JSON document's engine. The engine has the ES5 JSON object.

// The length of an array (or of any object with a length); 0 for other values.
function get__count(c) {
    if (typeof c === 'object') {
        return c.length;
    }
    return 0;
}

// The placeholder for backslashes in texts stored by setValue, and its pattern.
var g_regexp = String.fromCharCode(9216);
var g_reg = new RegExp(g_regexp, 'g');

// JSON helpers on every object. Not enumerable, so that no member list shows them.
(function () {
    function define(name, fn) {
        if (!Object.prototype.hasOwnProperty(name)) {
            Object.defineProperty(Object.prototype, name, {value: fn, writable: true, configurable: true});
        }
    }
    define('toJSONString', function (filter) { return JSON.stringify(this, filter); });
    define('parseJSON', function (filter) { return JSON.parse(this, filter); });
})();
