'use strict';

// The page of `trajectory serve`: every number of an answer and every note on it comes from the
// server, in the command's own text, and so do the models; the page asks and draws, and formats
// only what it draws itself (a chart's ticks, a tooltip's point) and a ball's facts.
(() => {
  // The models as /api/models lists them, and the colour of each curve; the dashed drag-free curve
  // drawn beside them has the page's own.
  let MODELS = [];
  const COLOURS = {};
  const DRAG_FREE_COLOUR = '#444444';
  // What a page opened without a query shows: a step fine enough that each model lands where its
  // physics says (at 0.1 s linear drag lands beyond the path without drag); the models, the
  // programs' (set from /api/models).
  const DEFAULTS = {
    speed: '20', angle: '45', step: '0.01', mass: '1', height: '0', model: '',
    'drag-free': '1', object: '', cd: '', diameter: '', 'air-density': '', wind: '0', crosswind: '0',
    spin: '0', 'spin-axis': '0', altitude: '0', distance: '', 'equal-scale': '0', large: '0',
  };
  const NUMBER_FIELDS = ['speed', 'angle', 'step', 'mass', 'height', 'cd', 'diameter', 'air-density', 'wind',
    'crosswind', 'spin', 'spin-axis', 'altitude', 'distance'];
  // The balls a player nearly always strikes with spin, until /api/objects says so of each.
  const PATH_POINTS = 500; // plenty for a chart's width, light enough to redraw at every frame
  const SWEEP_ANGLES = '0:90:1';

  const $ = (id) => document.getElementById(id);

  // ---- Numbers the page shows of its own: a chart's ticks and tooltips, a ball's facts ----

  // Returns value as C's printf("%.<precision>g") does: precision significant digits, rounded half
  // to even on the exact binary value, trailing zeros dropped, exponent form below 1e-4 and from
  // 10^precision on.
  function formatG(value, precision) {
    if (Number.isNaN(value)) return 'nan';
    if (!Number.isFinite(value)) return value < 0 ? '-inf' : 'inf';
    const sign = value < 0 || Object.is(value, -0) ? '-' : '';
    const magnitude = Math.abs(value);
    if (magnitude === 0) return sign + '0';
    // 100 significant digits show a double exactly far enough to tell a tie from a near tie.
    const [mantissa, exponentText] = magnitude.toExponential(99).split('e');
    const digits = mantissa.replace('.', '');
    let exponent = Number(exponentText);
    let kept = digits.slice(0, precision).split('').map(Number);
    const rest = digits.slice(precision);
    const tie = rest[0] === '5' && /^0*$/.test(rest.slice(1));
    if (rest[0] > '5' || (rest[0] === '5' && !tie) || (tie && kept[precision - 1] % 2 === 1)) {
      let i = precision - 1;
      while (i >= 0 && kept[i] === 9) kept[i--] = 0;
      if (i < 0) {
        kept = [1, ...kept.slice(1)];
        exponent += 1;
      } else {
        kept[i] += 1;
      }
    }
    const text = kept.join('');
    if (exponent < -4 || exponent >= precision) {
      const fraction = text.slice(1).replace(/0+$/, '');
      const power = String(Math.abs(exponent)).padStart(2, '0');
      return sign + text[0] + (fraction ? '.' + fraction : '') + 'e' + (exponent < 0 ? '-' : '+') + power;
    }
    const fixed = exponent >= 0 ? text.slice(0, exponent + 1) + '.' + text.slice(exponent + 1)
      : '0.' + '0'.repeat(-exponent - 1) + text;
    return sign + (fixed.includes('.') ? fixed.replace(/0+$/, '').replace(/\.$/, '') : fixed);
  }

  const formatG6 = (value) => formatG(value, 6);

  // Returns value rounded to digits significant digits, as a number.
  function roundSignificant(value, digits) {
    return Number(value.toPrecision(digits));
  }

  // ---- The state: read from the controls, written to the address ----

  // Returns the state the controls show now; numbers stay the text typed, so the server judges them.
  function readControls() {
    const state = {};
    for (const name of NUMBER_FIELDS) state[name] = $(name).value.trim();
    state.models = [...document.querySelectorAll('input[name="model"]')].filter((b) => b.checked)
      .map((b) => b.value);
    state.dragFree = $('drag-free').checked;
    state.balls = chosenBalls();
    state.equalScale = $('equal-scale').checked;
    state.large = $('large').checked;
    return state;
  }

  // Returns the address's query for the state: the same names as the API, defaults left out so a
  // shared address stays short, the launch numbers always there (the mass but with a ball, which
  // brings its own).
  function stateQuery(state) {
    const query = new URLSearchParams();
    for (const name of ['speed', 'angle', 'step', 'mass']) {
      if (name !== 'mass' || !state.balls.length) query.set(name, state[name]);
    }
    const model = state.models.join(',');
    if (model !== DEFAULTS.model) query.set('model', model || 'none');
    if (!state.dragFree) query.set('drag-free', '0');
    if (state.balls.length) query.set('object', state.balls.join(','));
    for (const name of ['height', 'cd', 'diameter', 'air-density', 'wind', 'crosswind', 'spin', 'spin-axis',
      'altitude', 'distance']) {
      // A ball's own C_d and diameter come with its name.
      if (state.balls.length && (name === 'cd' || name === 'diameter')) continue;
      if (state[name] !== DEFAULTS[name] && state[name] !== '') query.set(name, state[name]);
    }
    if (state.equalScale) query.set('equal-scale', '1');
    if (state.large) query.set('large', '1');
    return query;
  }

  // Sets the controls from an address's query, a name given more than once from its first value;
  // returns the names it did not know and those given more than once, each name once.
  function applyQuery(query) {
    const unknown = [];
    const repeated = [];
    const value = (name) => (query.has(name) ? query.get(name) : DEFAULTS[name]);
    for (const name of NUMBER_FIELDS) {
      $(name).value = value(name);
      syncSlider(name);
    }
    const models = value('model') === 'all' ? MODELS.map((m) => m.name) : value('model').split(',');
    for (const box of document.querySelectorAll('input[name="model"]')) box.checked = models.includes(box.value);
    $('drag-free').checked = value('drag-free') !== '0';
    wantedBalls = value('object').split(',').filter(Boolean);
    userMass = $('mass').value;
    for (const box of ballBoxes()) box.checked = wantedBalls.includes(box.value);
    $('equal-scale').checked = value('equal-scale') === '1';
    $('large').checked = value('large') === '1';
    const seen = new Set();
    for (const name of query.keys()) {
      if (seen.has(name)) {
        if (!repeated.includes(name)) repeated.push(name);
        continue;
      }
      seen.add(name);
      // Its own names alone: 'constructor' or '__proto__' is no setting of the page.
      if (!Object.hasOwn(DEFAULTS, name)) unknown.push(name);
    }
    return {unknown, repeated};
  }

  // Returns the names as the status line lists them: the first few, each cut short, so that a long
  // address does not fill the page.
  function listedNames(names) {
    const MOST = 5;
    const LONGEST = 32;
    const shown = names.slice(0, MOST).map((name) => {
      if (name === '') return '(a value without a name)';
      return name.length > LONGEST ? name.slice(0, LONGEST) + '…' : name;
    });
    return shown.join(', ') + (names.length > MOST ? ` and ${names.length - MOST} more` : '');
  }

  // Returns what the status line says of an address's names that set nothing, or ''.
  function addressNotice({unknown, repeated}) {
    const said = [];
    if (unknown.length) said.push(`Left out what the page does not know: ${listedNames(unknown)}.`);
    if (repeated.length) said.push(`Given more than once, the first kept: ${listedNames(repeated)}.`);
    return said.join(' ');
  }

  function writeAddress(state) {
    history.replaceState(null, '', '?' + stateQuery(state).toString());
  }

  // ---- Sliders kept in step with their number fields ----

  // A log slider holds log10 of its field's number; the field shows the slider's number rounded
  // to the digits data-log asks for, so a drag does not print 0.10964781961431852.
  function sliderToField(name) {
    const slider = $(name + '-slider');
    const field = $(name);
    if (slider.dataset.log) {
      field.value = String(roundSignificant(Math.pow(10, Number(slider.value)), Number(slider.dataset.log)));
    } else {
      field.value = slider.value;
    }
  }

  function syncSlider(name) {
    const slider = $(name + '-slider');
    if (!slider) return;
    const number = Number($(name).value);
    if ($(name).value.trim() === '' || !Number.isFinite(number)) return;
    if (slider.dataset.log) {
      if (number > 0) slider.value = String(Math.log10(number));
    } else {
      slider.value = String(number);
    }
  }

  // Below the horizontal a launch flies only from a height: there the angle's span reaches down
  // to straight down, as the command's does.
  function angleSpan() {
    const lowest = Number($('height').value) > 0 ? '-90' : '0';
    $('angle').min = lowest;
    $('angle-slider').min = lowest;
    syncSlider('angle');
  }

  // ---- Asking the server ----

  const answers = new Map(); // url -> parsed answer; the server's answers depend on the url alone
  const MAX_REMEMBERED = 300;

  // Returns the answer of a GET as JSON (or text), remembered; throws an Error with the server's
  // message for a refusal.
  async function ask(url, signal, asText = false) {
    if (answers.has(url)) return answers.get(url);
    const response = await fetch(url, {signal});
    const body = await response.text();
    if (!response.ok) {
      let message = `${response.status} ${response.statusText}`;
      try {
        message = JSON.parse(body).error || message;
      } catch (e) {
        // not JSON: keep the status line
      }
      throw new Error(message);
    }
    const answer = asText ? body : JSON.parse(body);
    // A note the body has no place for comes as a header (a ball usually struck with spin, asked
    // about without).
    const note = response.headers.get('X-Trajectory-Note');
    if (note && answer && typeof answer === 'object' && !Array.isArray(answer)) answer.notes = [note];
    if (answers.size >= MAX_REMEMBERED) answers.delete(answers.keys().next().value);
    answers.set(url, answer);
    return answer;
  }

  // Returns true for a model that takes the ball's and the air's options.
  function takesAir(name) {
    return MODELS.some((m) => m.name === name && m.air_options);
  }

  // The model that flies without air knows neither ball nor mass: one curve and one row for all
  // the balls.
  const DRAG_FREE_MODEL = 'drag-free';

  // Returns a run for each chosen ball, with its own mass (the state's own without a ball): every
  // model is flown for each ball, with the ball's mass.
  function runs(state) {
    if (!state.balls.length) return [{ball: '', mass: state.mass}];
    return state.balls.map((name) => {
      const ball = objects.find((o) => o.name === name);
      return {ball: name, mass: ball ? String(ball.mass) : state.mass};
    });
  }

  // The models split as the command takes them: the air's options go with the models that take
  // them alone. Returns [{models, air, ball, mass}] with the others first, for the run (the
  // first ball's without one); the model without drag in the first run alone.
  function modelGroups(state, run = runs(state)[0]) {
    const groups = [];
    const first = run.ball === (state.balls[0] || '');
    const flown = state.models.filter((m) => first || m !== DRAG_FREE_MODEL);
    const plain = flown.filter((m) => !takesAir(m));
    const airy = flown.filter(takesAir);
    if (plain.length) groups.push({models: plain, air: false, ball: run.ball, mass: run.mass});
    if (airy.length) groups.push({models: airy, air: true, ball: run.ball, mass: run.mass});
    return groups;
  }

  // Every run's groups, the first ball's first.
  function allGroups(state) {
    return runs(state).flatMap((run) => modelGroups(state, run));
  }

  // Returns true when the state's number is given and not 0 (as typed: the server judges it).
  const given = (text) => text !== '' && Number(text) !== 0;

  // Returns the query of an endpoint for one group: the named numbers (the group's mass), the
  // models, the height, and for the air model its ball, air, wind and spin (a ball brings its own
  // mass; the spin's axis goes with a spin only).
  function groupQuery(state, group, names, extra = {}) {
    const query = new URLSearchParams();
    for (const name of names) {
      if (name === 'mass' && group.air && group.ball) continue;
      query.set(name, extra[name] ?? (name === 'mass' && group.mass !== undefined ? group.mass : state[name]));
    }
    query.set('model', group.models.join(','));
    if (state.height !== '' && state.height !== '0') query.set('height', state.height);
    if (group.air) {
      if (group.ball) query.set('object', group.ball);
      else {
        if (state.cd !== '') query.set('cd', state.cd);
        if (state.diameter !== '') query.set('diameter', state.diameter);
      }
      if (state['air-density'] !== '') query.set('air-density', state['air-density']);
      if (state.wind !== '' && state.wind !== '0') query.set('wind', state.wind);
      if (given(state.crosswind)) query.set('crosswind', state.crosswind);
      if (given(state.spin)) {
        query.set('spin', state.spin);
        if (given(state['spin-axis'])) query.set('spin-axis', state['spin-axis']);
      }
      if (given(state.altitude)) query.set('altitude', state.altitude);
    }
    for (const [name, value] of Object.entries(extra)) {
      if (!names.includes(name)) query.set(name, value);
    }
    return query;
  }

  function endpoint(name, query) {
    return `/api/${name}?${query.toString()}`;
  }

  // ---- The paths chart ----

  let pathsChart = null;
  let topChart = null;
  let sweepChart = null;
  let accuracyChart = null;
  // Drawn on top of the live paths until the launch they belong to changes.
  const overlays = {best: {key: null, datasets: []}, aim: {key: null, datasets: []}};

  // Paints the canvas white first, so an exported PNG is not transparent.
  const whiteBackground = {
    id: 'whiteBackground',
    beforeDraw(chart) {
      const {ctx, width, height} = chart;
      ctx.save();
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, width, height);
      ctx.restore();
    },
  };

  // Options every chart shares; units name what a tooltip's two numbers measure.
  function baseOptions(xTitle, yTitle, xUnit, yUnit) {
    return {
      animation: false,
      responsive: true,
      maintainAspectRatio: false,
      parsing: true,
      interaction: {mode: 'nearest', intersect: false},
      scales: {
        // Ticks at round numbers only, even where equal scale sets odd limits.
        x: {type: 'linear', title: {display: true, text: xTitle}, ticks: {includeBounds: false}},
        y: {type: 'linear', title: {display: true, text: yTitle}, ticks: {includeBounds: false}},
      },
      plugins: {
        legend: {
          labels: {boxWidth: 32, boxHeight: 3, filter: (item, data) => !data.datasets[item.datasetIndex].unlisted},
        },
        tooltip: {
          filter: (item) => item.dataset.label !== 'readout', // the readout says it already
          callbacks: {
            label: (item) => `${item.dataset.label}: ${formatG6(item.parsed.x)}${xUnit}, ` +
              `${formatG6(item.parsed.y)}${yUnit}`,
          },
        },
      },
    };
  }

  function makeCharts() {
    Chart.defaults.font.size = $('large').checked ? 18 : 13;
    Chart.defaults.color = '#1a1a1a';
    const paths = baseOptions('distance (m)', 'height (m)', ' m', ' m up');
    paths.scales.x.beginAtZero = true;
    paths.scales.y.min = 0; // the ground
    paths.onClick = aimAtClick;
    paths.onResize = () => requestAnimationFrame(() => fitEqualScale(pathsChart));
    pathsChart = new Chart($('paths-chart'), {type: 'scatter', data: {datasets: []}, options: paths,
      plugins: [whiteBackground]});
    // Seen from above with the distance across, the right of the shot is down the page.
    const top = baseOptions('distance (m)', 'to the right (m)', ' m', ' m to the right');
    top.scales.x.beginAtZero = true;
    top.scales.y.reverse = true;
    topChart = new Chart($('top-chart'), {type: 'scatter', data: {datasets: []}, options: top,
      plugins: [whiteBackground]});
    const sweep = baseOptions('launch angle (°)', 'range (m)', '°', ' m');
    sweep.scales.x.min = 0;
    sweep.scales.x.max = 90;
    sweep.scales.x.ticks.stepSize = 15;
    sweepChart = new Chart($('sweep-chart'), {type: 'scatter', data: {datasets: []}, options: sweep,
      plugins: [whiteBackground]});
    const accuracy = baseOptions('time step (s)', '|range error| (m)', ' s', ' m');
    for (const axis of ['x', 'y']) {
      accuracy.scales[axis].type = 'logarithmic';
      accuracy.scales[axis].ticks.callback = powerOfTenLabel;
    }
    accuracyChart = new Chart($('accuracy-chart'), {type: 'scatter', data: {datasets: []}, options: accuracy,
      plugins: [whiteBackground]});
  }

  // Labels a logarithmic axis at the powers of ten alone, as the table would print them.
  function powerOfTenLabel(value) {
    const power = Math.log10(value);
    return Math.abs(power - Math.round(power)) < 1e-9 ? formatG(Math.pow(10, Math.round(power)), 6) : '';
  }

  function lineDataset(label, colour, points, extra = {}) {
    return Object.assign({
      label, data: points, showLine: true, borderColor: colour, backgroundColor: colour,
      borderWidth: 2.5, pointRadius: 0, pointHoverRadius: 3, spanGaps: true, // a path has no gaps
    }, extra);
  }

  function markerDataset(label, colour, points, style, extra = {}) {
    return Object.assign({
      label, data: points, showLine: false, unlisted: true, clip: false, borderColor: colour,
      backgroundColor: colour, pointStyle: style, pointRadius: 7, pointHoverRadius: 8,
    }, extra);
  }

  // Balls side by side: each ball's curves in the model's colour, told apart by their dash (none,
  // long, dash-dot-dot, short: not the dashes of no drag, the best angle or the aimed paths) and
  // their landing's mark.
  const BALL_DASHES = [undefined, [16, 5], [12, 3, 2, 3, 2, 3], [5, 5]];
  const BALL_LANDINGS = ['circle', 'rect', 'rectRot', 'cross'];

  // Returns the place of the ball among the chosen ones, 0 for none or the model without drag.
  function ballIndex(ball, balls) {
    return Math.max(0, balls.indexOf(ball));
  }

  // Returns the name a curve or row goes by: the model's, with the ball's when several are shown.
  function seriesLabel(model, ball, balls) {
    return ball && balls.length > 1 ? `${model} · ${ball.replace(/-/g, ' ')}` : model;
  }

  // Returns the datasets of the answered paths: each model's curve, apex and landing for each ball;
  // drag-free dashed, once, and not beside the drag-free model's own curve of the same flight.
  function pathDatasets(paths, dragFree, showDragFree, balls = []) {
    const datasets = [];
    for (const path of paths) {
      const colour = COLOURS[path.model];
      if (!path.points.length) continue;
      const label = seriesLabel(path.model, path.ball, balls);
      const index = ballIndex(path.ball, balls);
      const dash = BALL_DASHES[index % BALL_DASHES.length];
      datasets.push(lineDataset(label, colour, path.points,
        {model: path.model, ball: path.ball || '', ...(dash ? {borderDash: dash} : {})}));
      if (path.apex) datasets.push(markerDataset(`${label} apex`, colour, [path.apex], 'triangle'));
      if (path.landing) {
        datasets.push(markerDataset(`${label} landing`, colour, [path.landing],
          BALL_LANDINGS[index % BALL_LANDINGS.length]));
      }
    }
    if (showDragFree && dragFree && !paths.some((path) => path.model === DRAG_FREE_MODEL)) {
      const colour = DRAG_FREE_COLOUR;
      // Named as the plot's key names it: the drag-free model has a curve of its own beside it.
      datasets.push(lineDataset('no drag', colour, dragFree.points, {borderDash: [8, 6], borderWidth: 2}));
      if (dragFree.apex) {
        datasets.push(markerDataset('no drag apex', colour, [dragFree.apex], 'triangle', {pointRadius: 5}));
      }
      if (dragFree.landing) {
        datasets.push(markerDataset('no drag landing', colour, [dragFree.landing], 'circle', {pointRadius: 5}));
      }
    }
    return datasets;
  }

  // Returns [min, max] of x and of y over every point drawn, with the ground and launch point in.
  function dataBounds(datasets) {
    const bounds = {x: [0, 0], y: [0, 0]};
    for (const dataset of datasets) {
      for (const [x, y] of dataset.data) {
        if (Number.isFinite(x)) bounds.x = [Math.min(bounds.x[0], x), Math.max(bounds.x[1], x)];
        if (Number.isFinite(y)) bounds.y = [Math.min(bounds.y[0], y), Math.max(bounds.y[1], y)];
      }
    }
    return bounds;
  }

  // With equal scale on, widens one axis so a metre takes as many pixels across as up. The chart
  // area depends on the tick labels, which depend on the limits: a few passes settle it.
  function fitEqualScale(chart) {
    if (!chart) return;
    const scales = chart.options.scales;
    if (!$('equal-scale').checked) {
      if (scales.x.min !== undefined || scales.y.max !== undefined) {
        delete scales.x.min;
        delete scales.x.max;
        delete scales.y.max;
        scales.y.min = 0;
        chart.update('none');
      }
      return;
    }
    const bounds = dataBounds(chart.data.datasets);
    const xSpan = Math.max(bounds.x[1] - bounds.x[0], 1e-9) * 1.04;
    const ySpan = Math.max(bounds.y[1] - bounds.y[0], 1e-9) * 1.06;
    for (let pass = 0; pass < 3; ++pass) {
      const area = chart.chartArea;
      if (!area || area.width <= 0 || area.height <= 0) return;
      const perPixel = Math.max(xSpan / area.width, ySpan / area.height);
      const x = [bounds.x[0], bounds.x[0] + perPixel * area.width];
      const y = [bounds.y[0], bounds.y[0] + perPixel * area.height];
      if (scales.x.min === x[0] && Math.abs(scales.x.max - x[1]) <= 1e-9 * x[1] &&
          scales.y.min === y[0] && Math.abs(scales.y.max - y[1]) <= 1e-9 * y[1]) return;
      [scales.x.min, scales.x.max] = x;
      [scales.y.min, scales.y.max] = y;
      chart.update('none');
    }
  }

  // Returns true for a path whose points carry their side, z, as a third number.
  function hasSide(path) {
    return path.points.some((point) => point.length > 2);
  }

  // Draws the top view of the paths that carry their side: each, x against z, its landing marked,
  // and the line of the shot; shows it only when there is one.
  function drawTopView(paths, balls = []) {
    const sided = paths.filter((path) => path.points.length && hasSide(path));
    $('top-view').hidden = !sided.length;
    const datasets = [];
    let farthest = 0;
    for (const path of sided) {
      const colour = COLOURS[path.model];
      const points = path.points.map((point) => [point[0], point[2] ?? 0]);
      const last = points[points.length - 1];
      const landing = path.landing && path.landing.length > 2 ? [path.landing[0], path.landing[2]] : last;
      farthest = Math.max(farthest, landing[0], last[0]);
      const label = seriesLabel(path.model, path.ball, balls);
      const index = ballIndex(path.ball, balls);
      const dash = BALL_DASHES[index % BALL_DASHES.length];
      datasets.push(lineDataset(label, colour, points, dash ? {borderDash: dash} : {}));
      datasets.push(markerDataset(`${label} landing`, colour, [landing], BALL_LANDINGS[index % BALL_LANDINGS.length]));
    }
    if (sided.length) {
      datasets.push(lineDataset('line of the shot', DRAG_FREE_COLOUR, [[0, 0], [farthest, 0]],
        {borderDash: [8, 6], borderWidth: 1.5}));
    }
    topChart.data.datasets = datasets;
    topChart.update('none');
  }

  function drawPaths(live) {
    const balls = live.state.balls;
    const datasets = pathDatasets(live.paths, live.dragFree, live.state.dragFree, balls);
    for (const overlay of Object.values(overlays)) {
      if (overlay.key === overlayKey(live.state, overlay === overlays.aim)) datasets.push(...overlay.datasets);
    }
    // A marker for each ball and model at the flight's time, outlined so it is not taken for a
    // landing.
    flight.paths = live.paths.filter((path) => path.points.length && Array.isArray(path.times));
    datasets.push(...flight.paths.map((path, i) => markerDataset(`${seriesLabel(path.model, path.ball, balls)} in flight`,
      COLOURS[path.model], [pointAt(path, flight.t)], 'circle',
      {pointRadius: 6, borderColor: '#1a1a1a', borderWidth: 2, model: path.model, ball: path.ball || '', flight: i,
        hidden: !flight.shown})));
    pathsChart.data.datasets = datasets;
    pathsChart.update('none');
    fitEqualScale(pathsChart);
    drawTopView(live.paths, balls);
    // A readout shown goes on reading the same point of its path, as the launch changes.
    const box = $('readout');
    if (!box.hidden) {
      const p = Math.min(Number(box.dataset.path), flight.paths.length - 1);
      showReadout(p, p < 0 ? 0 : Math.min(Number(box.dataset.index), flight.paths[p].points.length - 1));
    }
  }

  // ---- The flight in motion: a ball for each model moves along its path in real time ----

  // The flight's time t runs at rate times the clock's from (start, t0), where play began or the
  // rate last changed; the clock is the page's own (a test may set another).
  const flight = {paths: [], t: 0, playing: false, shown: false, start: 0, t0: 0, rate: 1,
    clock: () => performance.now()};

  // Returns the path's point at time t: between the two points either side of t, in proportion.
  function pointAt(path, t) {
    const {points, times} = path;
    if (!(t > times[0])) return points[0].slice(0, 2);
    for (let i = 1; i < times.length; ++i) {
      if (t <= times[i]) {
        const f = (t - times[i - 1]) / (times[i] - times[i - 1]);
        return [0, 1].map((k) => points[i - 1][k] + f * (points[i][k] - points[i - 1][k]));
      }
    }
    return points[points.length - 1].slice(0, 2);
  }

  // Moves each ball to time t, and says the time.
  function showFlightAt(t) {
    flight.t = t;
    const readout = $('play-time');
    readout.dataset.t = String(t);
    readout.textContent = `t = ${t.toFixed(2)} s`;
    for (const dataset of pathsChart.data.datasets) {
      const path = dataset.label.endsWith(' in flight') && flight.paths[dataset.flight];
      if (path) {
        dataset.data = [pointAt(path, t)];
        dataset.hidden = !flight.shown;
      }
    }
    pathsChart.update('none');
  }

  function flightEnd() {
    return Math.max(0, ...flight.paths.map((path) => path.times[path.times.length - 1]));
  }

  function setPlaying(playing) {
    flight.playing = playing;
    $('play').textContent = playing ? 'Pause' : 'Play the flight';
    $('play').setAttribute('aria-pressed', String(playing));
  }

  // Returns the flight's time at the clock's now.
  function flightTime(now) {
    return Math.min(flight.t0 + (now - flight.start) / 1000 * flight.rate, flightEnd());
  }

  function frame() {
    if (!flight.playing) return;
    const t = flightTime(flight.clock());
    showFlightAt(t);
    if (t >= flightEnd()) setPlaying(false);
    else requestAnimationFrame(frame);
  }

  // Play from where the balls are (from the launch once they have all landed); pause where they are.
  function togglePlay() {
    if (flight.playing) {
      setPlaying(false);
      return;
    }
    if (flight.t >= flightEnd()) flight.t = 0;
    flight.shown = true;
    flight.start = flight.clock();
    flight.t0 = flight.t;
    setPlaying(true);
    requestAnimationFrame(frame);
  }

  // ---- The readout: what a path is at its point nearest the pointer ----

  // Returns the path's point i as {t, x, y, z, speed}; the speed from the neighbouring points (the
  // point and one neighbour at either end), across and up and to the side.
  function pointReadout(path, i) {
    const {points, times} = path;
    const a = Math.max(0, i - 1);
    const b = Math.min(points.length - 1, i + 1);
    const delta = (k) => (points[b][k] ?? 0) - (points[a][k] ?? 0);
    const speed = Math.hypot(delta(0), delta(1), delta(2)) / (times[b] - times[a]);
    const [x, y, z = 0] = points[i];
    return {t: times[i], x, y, z, speed};
  }

  // Returns {path, index} of the point of the timed paths nearest the pixel (x, y), or null.
  function nearestPoint(x, y) {
    const scales = pathsChart.scales;
    let best = null;
    let nearest = Infinity;
    flight.paths.forEach((path, p) => {
      path.points.forEach((point, index) => {
        const d = Math.hypot(scales.x.getPixelForValue(point[0]) - x, scales.y.getPixelForValue(point[1]) - y);
        if (d < nearest) {
          nearest = d;
          best = {path: p, index};
        }
      });
    });
    return best;
  }

  // Shows the readout of the flight's path p at its point index, and rings the point.
  function showReadout(p, index) {
    const path = flight.paths[p];
    const box = $('readout');
    const ring = pathsChart.data.datasets.find((d) => d.label === 'readout');
    if (!path) {
      box.hidden = true;
      if (ring) ring.data = [];
      return;
    }
    const at = pointReadout(path, index);
    const label = seriesLabel(path.model, path.ball, readControls().balls);
    Object.assign(box.dataset, {series: label, model: path.model, ball: path.ball || '', path: String(p),
      index: String(index), t: String(at.t), x: String(at.x), y: String(at.y), z: String(at.z),
      speed: String(at.speed)});
    const g = (value) => formatG(value, 4);
    box.textContent = `${label}: t = ${g(at.t)} s, x = ${g(at.x)} m, y = ${g(at.y)} m, z = ${g(at.z)} m, ` +
      `speed ${g(at.speed)} m/s`;
    box.hidden = false;
    if (ring) ring.data = [[at.x, at.y]];
    else {
      pathsChart.data.datasets.push(markerDataset('readout', '#1a1a1a', [[at.x, at.y]], 'circle',
        {backgroundColor: 'rgba(255,255,255,0)', borderWidth: 2, pointRadius: 6, pointHoverRadius: 6}));
    }
    pathsChart.update('none');
  }

  // Pointing at (or tapping) the chart reads the nearest path there.
  function readAtPointer(event) {
    const rect = $('paths-chart').getBoundingClientRect();
    const found = nearestPoint(event.clientX - rect.left, event.clientY - rect.top);
    if (found) showReadout(found.path, found.index);
  }

  // Focused, the arrow keys step along a path (with Shift, ten points) and from path to path.
  function readByKey(event) {
    const box = $('readout');
    if (!flight.paths.length) return;
    let p = box.hidden ? 0 : Number(box.dataset.path);
    let index = box.hidden ? 0 : Number(box.dataset.index);
    const step = event.shiftKey ? 10 : 1;
    if (event.key === 'ArrowRight') index += step;
    else if (event.key === 'ArrowLeft') index -= step;
    else if (event.key === 'ArrowDown') p = (p + 1) % flight.paths.length;
    else if (event.key === 'ArrowUp') p = (p + flight.paths.length - 1) % flight.paths.length;
    else if (event.key === 'Home') index = 0;
    else if (event.key === 'End') index = Infinity;
    else return;
    event.preventDefault();
    p = Math.min(p, flight.paths.length - 1);
    showReadout(p, Math.max(0, Math.min(index, flight.paths[p].points.length - 1)));
  }

  // A new pace goes on from where the balls are now.
  function setRate(rate) {
    if (flight.playing) {
      flight.t0 = flightTime(flight.clock());
      flight.start = flight.clock();
    }
    flight.rate = rate;
  }

  // Clicking the chart picks the target at that distance on the ground.
  function aimAtClick(event, elements, chart) {
    const area = chart.chartArea;
    if (event.x < area.left || event.x > area.right || event.y < area.top || event.y > area.bottom) return;
    const distance = chart.scales.x.getValueForPixel(event.x);
    if (!(distance > 0)) return;
    $('distance').value = String(roundSignificant(distance, 3));
    changed();
  }

  // ---- The table ----

  const TABLE_KEYS = ['mass', 'flight_time', 'range', 'apex_y', 'impact_speed', 'range_error'];
  // Each number's heading, shown beside it where a narrow screen folds the row.
  const TABLE_LABELS = {ball: 'ball', mass: 'mass (kg)', flight_time: 'flight time (s)', range: 'range (m)',
    apex_y: 'apex height (m)', impact_speed: 'impact speed (m/s)', range_error: 'range error (m)',
    drift: 'drift (m, right)'};

  // The table's columns after the model: the ball's when one is chosen, the drift too when a row
  // carries it.
  function tableKeys(rows, balls = []) {
    return [...(balls.length ? ['ball'] : []), ...TABLE_KEYS, ...(rows.some((row) => 'drift' in row) ? ['drift'] : [])];
  }

  // The text of a row's number as the command prints it; the page's own for one it does not.
  function cellText(row, key) {
    if (row.text && key in row.text) return row.text[key];
    return typeof row[key] === 'number' ? formatG6(row[key]) : '';
  }

  // The ball of a row: the model without drag flies the same for each.
  function ballText(row) {
    return row.ball ? row.ball.replace(/-/g, ' ') : 'any';
  }

  function tableRow(row, outcome, keys, balls = []) {
    const tr = document.createElement('tr');
    tr.dataset.model = row.model;
    tr.dataset.ball = row.ball || '';
    tr.dataset.series = seriesLabel(row.model, row.ball, balls);
    const head = document.createElement('th');
    head.scope = 'row';
    head.textContent = row.model;
    tr.append(head);
    tr.style.setProperty('--colour', COLOURS[row.model]);
    const known = keys.indexOf('mass') + 1;
    for (const key of keys.slice(0, known)) {
      const td = document.createElement('td');
      td.dataset.key = key;
      td.dataset.label = TABLE_LABELS[key];
      td.textContent = key === 'ball' ? ballText(row) : row.text.mass;
      tr.append(td);
    }
    if (row.range === null) {
      const why = document.createElement('td');
      why.className = 'outcome';
      why.colSpan = keys.length - known;
      why.textContent = outcome || 'no answer';
      tr.append(why);
      return [tr];
    }
    for (const key of keys.slice(known)) {
      const td = document.createElement('td');
      td.dataset.key = key;
      td.dataset.label = TABLE_LABELS[key];
      td.textContent = cellText(row, key);
      tr.append(td);
    }
    if (!row.note) return [tr];
    const noteRow = document.createElement('tr');
    noteRow.className = 'note';
    noteRow.dataset.noteFor = tr.dataset.series;
    const cell = document.createElement('td');
    cell.colSpan = keys.length + 1;
    cell.textContent = `note: ${row.note}`;
    noteRow.append(cell);
    return [tr, noteRow];
  }

  // Returns what the caption says of the mass: the ball's own with a ball.
  function massText(state) {
    const balls = state.balls || [];
    if (balls.length > 1) return 'each ball\'s own mass';
    const ball = balls.length && objects.find((o) => o.name === balls[0]);
    return ball ? `the ${balls[0].replace(/-/g, ' ')}'s ${formatG6(ball.mass)} kg` : `${state.mass} kg`;
  }

  function drawTable(live) {
    const balls = live.state.balls || [];
    const outcome = new Map(live.paths.map((p) => [`${p.model}|${p.ball || ''}`, p.outcome]));
    const keys = tableKeys(live.rows, balls);
    for (const th of $('summary').tHead.querySelectorAll('th[data-key]')) th.hidden = !keys.includes(th.dataset.key);
    const rows = live.rows.flatMap((row) => tableRow(row, outcome.get(`${row.model}|${row.ball || ''}`), keys, balls));
    $('summary').tBodies[0].replaceChildren(...rows);
    const s = live.state;
    $('summary-caption').textContent = `Where each model lands: ${s.speed} m/s at ${s.angle}°, a step of ` +
      `${s.step} s, ${massText(s)}` + (s.height !== '' && s.height !== '0' ? `, from ${s.height} m up` : '');
  }

  // ---- The slower answers: best angle, aim, range against angle, error against step ----

  function overlayKey(state, withTarget) {
    const query = stateQuery(state);
    query.delete('angle');
    query.delete('equal-scale');
    query.delete('large');
    query.delete('drag-free');
    if (!withTarget) query.delete('distance');
    return query.toString();
  }

  function modelSpan(model) {
    const span = document.createElement('span');
    span.className = 'model';
    span.textContent = model;
    return span;
  }

  // The number of the row's key as the command's table prints it.
  function numberSpan(key, row) {
    const span = document.createElement('span');
    span.dataset.key = key;
    span.textContent = row.text[key];
    return span;
  }

  // Returns the best angle's rows of the state's models (none without a model).
  // Returns the best angle's rows of the state's models for each ball, each row with its ball (none
  // without a model).
  async function refreshBest(state, signal) {
    const groups = allGroups(state);
    const line = $('best');
    if (!groups.length) {
      line.replaceChildren();
      overlays.best = {key: overlayKey(state, false), datasets: []};
      return [];
    }
    const rows = [];
    for (const group of groups) {
      const answer = await ask(endpoint('best', groupQuery(state, group, ['speed', 'step', 'mass'], {text: '1'})),
        signal);
      rows.push(...answer.map((row) => ({...row, ball: row.model === DRAG_FREE_MODEL ? '' : group.ball})));
    }
    // Each model's balls side by side, in the order of /api/models.
    const order = (model) => MODELS.findIndex((m) => m.name === model);
    if (state.balls.length > 1) rows.sort((a, b) => order(a.model) - order(b.model));
    const parts = ['Best angle: '];
    rows.forEach((row, i) => {
      const item = document.createElement('span');
      item.className = 'best';
      item.dataset.model = row.model;
      item.dataset.ball = row.ball;
      const name = modelSpan(seriesLabel(row.model, row.ball, state.balls));
      if (row.range === null) {
        item.append(name, ' has no best angle here');
      } else {
        item.append(name, ' ', numberSpan('angle', row), '° (range ', numberSpan('range', row),
          ' m)');
      }
      parts.push(item, i + 1 < rows.length ? '; ' : '.');
    });
    line.replaceChildren(...parts);
    // The first chosen model's path at its best angle, thin and dotted.
    const first = rows.find((row) => row.range !== null && row.angle !== null);
    const datasets = [];
    if (first) {
      const group = groups.find((g) => g.models.includes(first.model) && (first.ball === '' || g.ball === first.ball));
      const answer = await ask(endpoint('path', groupQuery(state, {...group, models: [first.model]},
        ['speed', 'angle', 'step', 'mass'], {angle: String(first.angle), points: String(PATH_POINTS)})), signal);
      const path = answer.paths[0];
      if (path && path.points.length) {
        datasets.push(lineDataset(`${seriesLabel(first.model, first.ball, state.balls)} at its best angle`, COLOURS[first.model], path.points,
          {borderWidth: 1.5, borderDash: [2, 4], unlisted: true}));
      }
    }
    overlays.best = {key: overlayKey(state, false), datasets};
    return rows;
  }

  async function refreshAim(state, signal) {
    const line = $('aim-line');
    const key = overlayKey(state, true);
    const distance = Number(state.distance);
    if (state.distance === '' || !(distance > 0)) {
      line.replaceChildren();
      overlays.aim = {key, datasets: []};
      return;
    }
    const target = markerDataset('target', '#000000', [[distance, 0]], 'crossRot',
      {pointRadius: 10, borderWidth: 3, pointHoverRadius: 10});
    const datasets = [target];
    const parts = [`Aim at ${state.distance} m: `];
    // Each ball's aim, as each ball's paths.
    for (const group of allGroups(state)) {
      const rows = await ask(endpoint('aim', groupQuery(state, group, ['distance', 'step', 'mass', 'speed'],
        {text: '1'})), signal);
      for (const model of group.models) {
        const ball = model === DRAG_FREE_MODEL ? '' : group.ball;
        const label = seriesLabel(model, ball, state.balls);
        // Out of reach, a row stands for the nearest the model comes: its farthest or highest launch.
        const nearest = (row) => row.solution === 'farthest' || row.solution === 'highest';
        const mine = rows.filter((row) => row.model === model && row.solution && !nearest(row) && row.angle !== null);
        const item = document.createElement('span');
        item.className = 'aim';
        item.dataset.model = model;
        item.dataset.ball = ball;
        // Out of reach: the command's note says how far the model gets, and at what angle.
        const missed = mine.length ? null : rows.find((row) => row.model === model && (!row.solution || nearest(row)));
        const note = missed && missed.note.startsWith(`${model}: `) ? missed.note.slice(model.length) : '';
        item.append(modelSpan(label), note || ' ');
        if (!mine.length && !note) item.append('out of reach at this speed');
        for (const row of mine) {
          const answer = await ask(endpoint('path', groupQuery(state, {...group, models: [model]},
            ['speed', 'angle', 'step', 'mass'], {angle: String(row.angle), points: String(PATH_POINTS)})), signal);
          const path = answer.paths[0];
          if (path && path.points.length) {
            datasets.push(lineDataset(`${label} ${row.solution}`, COLOURS[model], path.points,
              {borderWidth: 1.5, borderDash: [10, 4, 2, 4], unlisted: true, solution: row.solution, model, ball}));
          }
          const solution = document.createElement('span');
          solution.dataset.solution = row.solution;
          solution.append(`${row.solution} `, numberSpan('angle', row), '°', row.meets ? ` ${row.meets}` : '');
          item.append(solution, row === mine[mine.length - 1] ? '' : ', ');
        }
        parts.push(item, '; ');
      }
    }
    if (parts.length > 1) parts.pop();
    line.replaceChildren(...parts);
    overlays.aim = {key, datasets};
  }

  // Range against angle: each model's curve, its best angle starred, the current angle ringed, and
  // the 45° of a flight without drag from the ground to compare the best angles with.
  async function refreshSweep(state, rows, bestRows, signal) {
    const datasets = [];
    let farthest = 0;
    for (const group of allGroups(state)) {
      const sweep = await ask(endpoint('sweep', groupQuery(state, group, ['speed', 'angle', 'step', 'mass'],
        {angle: SWEEP_ANGLES})), signal);
      const dash = BALL_DASHES[ballIndex(group.ball, state.balls) % BALL_DASHES.length];
      for (const model of group.models) {
        const points = sweep.filter((row) => row.model === model).map((row) => [row.angle, row.range]);
        for (const [, range] of points) if (Number.isFinite(range)) farthest = Math.max(farthest, range);
        const ball = model === DRAG_FREE_MODEL ? '' : group.ball;
        datasets.push(lineDataset(seriesLabel(model, ball, state.balls), COLOURS[model], points,
          {borderWidth: 2, spanGaps: false, model, ball, ...(dash && ball ? {borderDash: dash} : {})}));
      }
    }
    // The flight without drag, dashed as in the paths, unless its model's own curve is drawn: the
    // server's rows, and its best angle starred like the others.
    const best = [...bestRows];
    if (state.dragFree && !state.models.includes(DRAG_FREE_MODEL)) {
      const group = {models: [DRAG_FREE_MODEL], air: false, ball: '', mass: runs(state)[0].mass};
      const sweep = await ask(endpoint('sweep', groupQuery(state, group, ['speed', 'angle', 'step', 'mass'],
        {angle: SWEEP_ANGLES})), signal);
      const points = sweep.map((row) => [row.angle, row.range]);
      for (const [, range] of points) if (Number.isFinite(range)) farthest = Math.max(farthest, range);
      datasets.push(lineDataset('no drag', DRAG_FREE_COLOUR, points,
        {borderWidth: 2, borderDash: [8, 6], spanGaps: false, model: DRAG_FREE_MODEL}));
      const [row] = await ask(endpoint('best', groupQuery(state, group, ['speed', 'step', 'mass'])), signal);
      if (row) best.push({...row, label: 'no drag', colour: DRAG_FREE_COLOUR});
    }
    for (const row of best) {
      if (row.range !== null && row.angle !== null) {
        farthest = Math.max(farthest, row.range); // between the sweep's whole degrees
        const label = row.label || seriesLabel(row.model, row.ball, state.balls);
        datasets.push(markerDataset(`${label} best angle`, row.colour || COLOURS[row.model], [[row.angle, row.range]],
          'star', {pointRadius: 9, borderWidth: 2, model: row.model}));
      }
    }
    if (datasets.length) {
      datasets.push(lineDataset('45°', DRAG_FREE_COLOUR, [[45, 0], [45, farthest]],
        {borderDash: [4, 4], borderWidth: 1.5, pointHoverRadius: 0}));
    }
    for (const row of rows) {
      if (row.range !== null) {
        datasets.push(markerDataset(`${seriesLabel(row.model, row.ball, state.balls)} now`, COLOURS[row.model],
          [[row.angle, row.range]], 'circle', {backgroundColor: 'rgba(255,255,255,0)', borderWidth: 2.5}));
      }
    }
    sweepChart.data.datasets = datasets;
    sweepChart.update('none');
  }

  async function refreshAccuracy(state, rows, signal) {
    const datasets = [];
    const group = modelGroups(state).find((g) => !g.air);
    if (group) {
      const table = await ask(endpoint('accuracy', groupQuery(state, group, ['speed', 'angle', 'mass'])), signal);
      for (const model of group.models) {
        // A log axis has no place for an error of exactly zero.
        const points = table.filter((row) => row.model === model && row.range_error)
          .map((row) => [row.step, Math.abs(row.range_error)]);
        datasets.push(lineDataset(model, COLOURS[model], points, {borderWidth: 2, pointRadius: 3}));
      }
      for (const row of rows) {
        if (!takesAir(row.model) && row.range_error && row.ball === group.ball) {
          datasets.push(markerDataset(`${row.model} now`, COLOURS[row.model], [[row.step, Math.abs(row.range_error)]],
            'circle', {backgroundColor: 'rgba(255,255,255,0)', borderWidth: 2.5}));
        }
      }
    }
    // A chart with nothing to show (the air model alone) takes no room.
    $('accuracy-view').hidden = !datasets.length;
    accuracyChart.data.datasets = datasets;
    accuracyChart.update('none');
  }

  // ---- One update: at most one in flight, the latest state wins ----

  let pending = null; // the state waiting for its turn
  let running = false;
  let slowAbort = null; // stops the slow answers of a state already outdated
  let notice = ''; // what the status line says while nothing goes wrong

  function setStatus(text, isError = false) {
    const status = $('status');
    if (status.textContent !== text) status.textContent = text;
    status.classList.toggle('error', isError);
  }

  // Asks for what a redraw shows: each ball's groups' paths and summary rows, all at once, for one
  // state. Each path and row knows its ball ('' for none, and for the model without drag).
  async function askLive(state) {
    const launch = ['speed', 'angle', 'step', 'mass'];
    const groups = allGroups(state);
    const asked = groups.flatMap((group) => [
      ask(endpoint('path', groupQuery(state, group, launch, {points: String(PATH_POINTS), times: '1'}))),
      ask(endpoint('summary', groupQuery(state, group, launch, {text: '1'}))),
    ]);
    if (!groups.length) {
      // No model chosen: the drag-free curve alone, from the cheapest model's answer.
      asked.push(ask(endpoint('path', groupQuery(state, {models: ['exact'], air: false}, launch, {points: '10'}))));
    }
    const answered = await Promise.all(asked);
    const live = {state, paths: [], dragFree: null, rows: [], notes: []};
    // Answers are remembered and shared: the ball goes on copies.
    const ballOf = (group, model) => (model === DRAG_FREE_MODEL ? '' : group.ball);
    groups.forEach((group, i) => {
      live.paths.push(...answered[2 * i].paths.map((path) => ({...path, ball: ballOf(group, path.model)})));
      const notes = Array.isArray(answered[2 * i].notes) ? answered[2 * i].notes : [];
      live.notes.push(...notes.map((text) => ({text, ball: group.ball})));
      live.rows.push(...answered[2 * i + 1].map((row) => ({...row, ball: ballOf(group, row.model)})));
    });
    live.dragFree = answered[0] ? answered[0].drag_free : null;
    // In the order of /api/models, whichever group answered them: drag-free, asked beside the
    // programs' models, comes after air.
    const order = (model) => MODELS.findIndex((m) => m.name === model);
    live.rows.sort((a, b) => order(a.model) - order(b.model));
    live.paths.sort((a, b) => order(a.model) - order(b.model));
    return live;
  }

  // The notes on the answer as a whole. The server says when a ball usually struck with spin was
  // asked about without; the page says it in its own words, without the command's option.
  function drawNotes(live) {
    const state = live.state;
    const notes = live.notes.map(({text, ball}) => (/usually struck with spin/.test(text) && ball
      ? `A struck ${ball.replace(/-/g, ' ')} usually spins; this answer is for a ball without spin.`
      : text));
    const shown = [...new Set(notes)];
    $('notes').replaceChildren(...shown.map((note, i) => {
      const span = document.createElement('span');
      span.className = 'note';
      span.textContent = note + (i + 1 < shown.length ? ' ' : '');
      return span;
    }));
  }

  function redraw(live) {
    performance.mark('redraw-start');
    drawPaths(live);
    drawTable(live);
    drawNotes(live);
    performance.measure('redraw', 'redraw-start');
    performance.clearMarks('redraw-start');
    if (performance.getEntriesByName('redraw').length > 5000) performance.clearMeasures('redraw');
  }

  async function askSlow(state, live, signal) {
    const bestRows = await refreshBest(state, signal);
    await refreshAim(state, signal);
    drawPaths(live);
    await refreshSweep(state, live.rows, bestRows, signal);
    await refreshAccuracy(state, live.rows, signal);
  }

  async function pump() {
    running = true;
    document.documentElement.dataset.state = 'busy';
    while (pending) {
      const state = pending;
      pending = null;
      try {
        const live = await askLive(state);
        redraw(live);
        setStatus(notice);
        if (pending) continue;
        slowAbort = new AbortController();
        await askSlow(state, live, slowAbort.signal);
      } catch (error) {
        if (error.name !== 'AbortError') {
          setStatus(error.message, true);
          $('notes').replaceChildren(); // a refused answer has nothing to note
        }
      } finally {
        slowAbort = null;
      }
    }
    running = false;
    document.documentElement.dataset.state = 'idle';
  }

  // Takes the controls' state as the latest; the first call comes from the address, not the user.
  function changed(byUser = true) {
    if (byUser) notice = '';
    const state = readControls();
    writeAddress(state);
    pending = state;
    if (slowAbort) slowAbort.abort();
    if (!running) pump();
  }

  // ---- Export ----

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // Returns the server's CSV with each row's ball in its ball column (added at the end when the
  // server's has none): the server names the ball only for the models that take one, while every
  // model here flew with the ball's mass. The model without drag, the same for every ball, has none.
  function withBall(csv, ball) {
    const lines = csv.split('\n');
    const names = lines[0].split(',');
    const model = names.indexOf('model');
    const ballOf = (cells) => (cells[model] === DRAG_FREE_MODEL ? '' : ball);
    const column = names.indexOf('ball');
    if (column < 0) {
      return lines.map((line, i) => (line === '' ? line : `${line},${i ? ballOf(line.split(',')) : 'ball'}`)).join('\n');
    }
    return lines
      .map((line, i) => {
        if (i === 0 || line === '') return line;
        const cells = line.split(',');
        if (cells[column] === '') cells[column] = ballOf(cells);
        return cells.join(',');
      })
      .join('\n');
  }

  // Every row of the table: each ball's models', under one header line.
  async function exportCsv() {
    const state = readControls();
    try {
      let text = '';
      for (const group of allGroups(state)) {
        const query = groupQuery(state, group, ['speed', 'angle', 'step', 'mass'], {format: 'csv'});
        let csv = await ask(endpoint('summary', query), undefined, true);
        if (state.balls.length) csv = withBall(csv, group.ball);
        // The air model's rows join the others' under one header line.
        text += text ? csv.slice(csv.indexOf('\n') + 1) : csv;
      }
      if (!text) throw new Error('choose a model first');
      download(new Blob([text], {type: 'text/csv'}), 'trajectory.csv');
    } catch (error) {
      setStatus(error.message, true);
    }
  }

  // The paths chart as a PNG of twice its size on screen, whatever the screen's own pixel ratio:
  // sharp on a projector. The chart is drawn once more at that ratio, copied, and put back.
  const EXPORT_SCALE = 2;

  function pathsPng() {
    const chart = pathsChart;
    chart.options.devicePixelRatio = EXPORT_SCALE;
    chart.resize();
    const copy = document.createElement('canvas');
    copy.width = chart.canvas.width;
    copy.height = chart.canvas.height;
    copy.getContext('2d').drawImage(chart.canvas, 0, 0);
    delete chart.options.devicePixelRatio; // the screen's own again
    chart.resize();
    return new Promise((resolve) => copy.toBlob(resolve, 'image/png'));
  }

  async function exportPng() {
    download(await pathsPng(), 'trajectory.png');
  }

  // Returns text fit for an SVG's text or attribute.
  function escapeXml(text) {
    return String(text).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c]));
  }

  // The mark of a marker dataset at (x, y), r across, as an SVG element.
  function svgMark(style, x, y, r, colour, filled) {
    const paint = `stroke="${colour}" stroke-width="2" fill="${filled ? colour : 'none'}"`;
    const at = (points) => points.map(([dx, dy]) => `${(x + dx).toFixed(2)},${(y + dy).toFixed(2)}`).join(' ');
    if (style === 'triangle') return `<polygon class="mark" points="${at([[0, -r], [r, r * 0.8], [-r, r * 0.8]])}" ${paint}/>`;
    if (style === 'rect') return `<rect class="mark" x="${(x - r).toFixed(2)}" y="${(y - r).toFixed(2)}" width="${2 * r}" height="${2 * r}" ${paint}/>`;
    if (style === 'rectRot') return `<polygon class="mark" points="${at([[0, -r], [r, 0], [0, r], [-r, 0]])}" ${paint}/>`;
    if (style === 'cross') {
      return `<polyline class="mark" points="${at([[-r, 0], [r, 0]])}" ${paint}/>` +
        `<polyline class="mark" points="${at([[0, -r], [0, r]])}" ${paint}/>`;
    }
    if (style === 'crossRot' || style === 'star') {
      return `<polyline class="mark" points="${at([[-r, -r], [r, r]])}" ${paint}/>` +
        `<polyline class="mark" points="${at([[-r, r], [r, -r]])}" ${paint}/>`;
    }
    return `<circle class="mark" cx="${x.toFixed(2)}" cy="${y.toFixed(2)}" r="${r}" ${paint}/>`;
  }

  // Returns the paths chart as an SVG picture of what it shows now: every curve drawn (each ball's,
  // each model's, the one without drag, the overlays), its marks, the axes and the key.
  function pathsSvg() {
    const chart = pathsChart;
    const {width, height} = chart;
    const area = chart.chartArea;
    const {x: xScale, y: yScale} = chart.scales;
    const px = (value) => xScale.getPixelForValue(value).toFixed(2);
    const py = (value) => yScale.getPixelForValue(value).toFixed(2);
    const out = [`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
      `viewBox="0 0 ${width} ${height}" font-family="sans-serif" font-size="12">`,
    `<rect width="${width}" height="${height}" fill="#ffffff"/>`,
    `<rect x="${area.left}" y="${area.top}" width="${area.width}" height="${area.height}" fill="none" stroke="#888888"/>`];
    for (const tick of xScale.ticks) {
      const x = px(tick.value);
      out.push(`<line x1="${x}" y1="${area.bottom}" x2="${x}" y2="${area.bottom + 5}" stroke="#888888"/>`,
        `<text x="${x}" y="${area.bottom + 18}" text-anchor="middle">${escapeXml(tick.label)}</text>`);
    }
    for (const tick of yScale.ticks) {
      const y = py(tick.value);
      out.push(`<line x1="${area.left - 5}" y1="${y}" x2="${area.left}" y2="${y}" stroke="#888888"/>`,
        `<text x="${area.left - 8}" y="${y}" text-anchor="end" dominant-baseline="middle">${escapeXml(tick.label)}</text>`);
    }
    out.push(`<text x="${(area.left + area.right) / 2}" y="${height - 4}" text-anchor="middle">` +
      `${escapeXml(xScale.options.title.text)}</text>`,
    `<text transform="translate(14 ${(area.top + area.bottom) / 2}) rotate(-90)" text-anchor="middle">` +
      `${escapeXml(yScale.options.title.text)}</text>`);
    out.push(`<clipPath id="area"><rect x="${area.left}" y="${area.top}" width="${area.width}" height="${area.height}"/></clipPath>`);
    const key = [];
    chart.data.datasets.forEach((dataset, i) => {
      if (!chart.isDatasetVisible(i) || !dataset.data.length) return;
      const colour = dataset.borderColor;
      const dash = dataset.borderDash && dataset.borderDash.length ? ` stroke-dasharray="${dataset.borderDash.join(' ')}"` : '';
      if (dataset.showLine) {
        const d = dataset.data.filter(([x, y]) => Number.isFinite(x) && Number.isFinite(y))
          .map(([x, y], k) => `${k ? 'L' : 'M'}${px(x)} ${py(y)}`).join('');
        out.push(`<path class="curve" data-label="${escapeXml(dataset.label)}" d="${d}" fill="none" stroke="${colour}" ` +
          `stroke-width="${dataset.borderWidth}"${dash} clip-path="url(#area)"/>`);
        if (!dataset.unlisted) key.push({label: dataset.label, colour, dash, width: dataset.borderWidth});
      } else {
        for (const [x, y] of dataset.data) {
          if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
          const filled = dataset.backgroundColor === colour;
          out.push(svgMark(dataset.pointStyle, Number(px(x)), Number(py(y)), Math.min(dataset.pointRadius, 7), colour, filled));
        }
      }
    });
    key.forEach((item, k) => {
      const y = area.top + 14 + 16 * k;
      out.push(`<line x1="${area.right - 150}" y1="${y}" x2="${area.right - 118}" y2="${y}" stroke="${item.colour}" ` +
        `stroke-width="${item.width}"${item.dash}/>`,
      `<text x="${area.right - 112}" y="${y}" dominant-baseline="middle">${escapeXml(item.label)}</text>`);
    });
    out.push('</svg>\n');
    return out.join('\n');
  }

  async function exportSvg() {
    const state = readControls();
    const groups = allGroups(state);
    try {
      if (!groups.length) throw new Error('choose a model first');
      if (groups.length > 1) {
        // The command's picture takes one set of options: with several, the page draws its own.
        download(new Blob([pathsSvg()], {type: 'image/svg+xml'}), 'trajectory.svg');
        return;
      }
      const query = groupQuery(state, groups[0], ['speed', 'angle', 'step', 'mass'], {format: 'svg'});
      const response = await fetch(endpoint('plot', query));
      if (!response.ok) {
        const body = await response.text();
        let message = `${response.status} ${response.statusText}`;
        try {
          message = JSON.parse(body).error || message;
        } catch (e) {
          // not JSON: keep the status line
        }
        throw new Error(message);
      }
      download(await response.blob(), 'trajectory.svg');
    } catch (error) {
      setStatus(error.message, true);
    }
  }

  // ---- The models ----

  // Builds a check box for each model /api/models lists, before the drag-free one, each with its
  // label and the colour of its curve; the programs' models are the ones a page opens with.
  // Returns a labelled check box of the group name for value: the label, and the box first in it.
  function checkBox(name, value) {
    const label = document.createElement('label');
    label.className = 'check';
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.name = name;
    box.value = value;
    label.append(box);
    return {label, box};
  }

  async function loadModels() {
    MODELS = await ask('/api/models');
    const boxes = [];
    for (const model of MODELS) {
      COLOURS[model.name] = model.colour;
      const {label} = checkBox('model', model.name);
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.setProperty('--colour', model.colour);
      label.append(swatch, model.label);
      boxes.push(label);
    }
    $('drag-free').closest('label').before(...boxes);
    DEFAULTS.model = MODELS.filter((m) => m.program).map((m) => m.name).join(',');
  }

  // ---- The ball presets ----

  let objects = [];
  let wantedBalls = []; // the address's, until the boxes are made
  let userMass = ''; // the mass typed without a ball, back when the balls are let go

  function ballBoxes() {
    return [...document.querySelectorAll('input[name="object"]')];
  }

  // Returns the chosen balls' names in the list's order (the address's before the list is made).
  function chosenBalls() {
    const boxes = ballBoxes();
    return boxes.length ? boxes.filter((box) => box.checked).map((box) => box.value) : wantedBalls;
  }

  // Builds a check box for each ball /api/objects lists: several may be flown side by side.
  async function loadObjects() {
    try {
      objects = await ask('/api/objects');
    } catch (error) {
      setStatus(error.message, true);
      return;
    }
    const boxes = objects.map((ball) => {
      const {label, box} = checkBox('object', ball.name);
      box.checked = wantedBalls.includes(ball.name);
      box.addEventListener('change', () => {
        showObject();
        changed();
      });
      label.append(ball.name.replace(/-/g, ' '));
      return label;
    });
    $('objects').append(...boxes);
    showObject();
  }

  // Chosen balls bring their own C_d, diameter and mass, which then are not the user's to change:
  // one truth for the table, the caption and the paths. The fields show one ball's own figures.
  function showObject() {
    const names = chosenBalls();
    const chosen = names.map((name) => objects.find((o) => o.name === name)).filter(Boolean);
    const one = chosen.length === 1 ? chosen[0] : null;
    for (const name of ['cd', 'diameter']) {
      const owned = $(name).disabled;
      $(name).disabled = chosen.length > 0;
      if (chosen.length) $(name).value = one ? String(one[name]) : '';
      else if (owned) $(name).value = '';
      $(name).placeholder = chosen.length > 1 ? 'each ball\'s' : 'default';
    }
    const mass = $('mass');
    if (chosen.length && !mass.readOnly) userMass = mass.value;
    mass.readOnly = chosen.length > 0;
    $('mass-slider').disabled = chosen.length > 0;
    mass.value = chosen.length ? (one ? String(one.mass) : '') : userMass;
    mass.placeholder = chosen.length > 1 ? 'each ball\'s' : '';
    syncSlider('mass');
    const why = $('mass-why');
    why.hidden = !chosen.length;
    why.textContent = one ? `the ${one.name.replace(/-/g, ' ')}'s own mass; choose no ball to set one`
      : 'each ball\'s own mass; choose no ball to set one';
    $('object-source').replaceChildren(...chosen.map((ball) => {
      const line = document.createElement('p');
      line.textContent = `${ball.name.replace(/-/g, ' ')}: ${formatG6(ball.mass)} kg, ` +
        `${formatG6(ball.diameter)} m across, C_d ${formatG6(ball.cd)}; ${ball.source}`;
      return line;
    }));
  }

  // ---- Wiring ----

  async function start() {
    try {
      await loadModels();
    } catch (error) {
      setStatus(error.message, true);
    }
    const addressNames = applyQuery(new URLSearchParams(location.search));
    document.body.classList.toggle('large', $('large').checked);
    makeCharts();
    for (const name of NUMBER_FIELDS) {
      const slider = $(name + '-slider');
      if (slider) {
        slider.addEventListener('input', () => {
          sliderToField(name);
          changed();
        });
      }
      $(name).addEventListener('input', () => {
        if ($(name).readOnly) return;
        if (name === 'mass') userMass = $(name).value;
        syncSlider(name);
        if (name !== 'distance') changed();
      });
    }
    angleSpan();
    for (const control of [$('height'), $('height-slider')]) control.addEventListener('input', angleSpan);
    $('distance').addEventListener('change', changed);
    $('distance').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        changed();
      }
    });
    $('aim').addEventListener('click', changed);
    $('clear-aim').addEventListener('click', () => {
      $('distance').value = '';
      changed();
    });
    for (const box of document.querySelectorAll('input[name="model"], #drag-free')) {
      box.addEventListener('change', changed);
    }
    $('equal-scale').addEventListener('change', () => {
      writeAddress(readControls());
      fitEqualScale(pathsChart);
    });
    $('large').addEventListener('change', () => {
      document.body.classList.toggle('large', $('large').checked);
      Chart.defaults.font.size = $('large').checked ? 18 : 13;
      for (const chart of [pathsChart, topChart, sweepChart, accuracyChart]) chart.update('none');
      fitEqualScale(pathsChart);
      writeAddress(readControls());
    });
    $('controls').addEventListener('submit', (event) => event.preventDefault());
    $('play').addEventListener('click', togglePlay);
    const canvas = $('paths-chart');
    canvas.addEventListener('pointermove', readAtPointer);
    canvas.addEventListener('pointerdown', readAtPointer);
    canvas.addEventListener('keydown', readByKey);
    canvas.addEventListener('focus', () => {
      if ($('readout').hidden) showReadout(0, 0);
    });
    $('rate').addEventListener('change', () => setRate(Number($('rate').value)));
    $('export-csv').addEventListener('click', exportCsv);
    $('export-png').addEventListener('click', exportPng);
    $('export-svg').addEventListener('click', exportSvg);
    notice = addressNotice(addressNames);
    setStatus(notice);
    loadObjects().then(() => changed(false));
  }

  if (typeof Chart === 'undefined') {
    $('status').textContent = 'The chart library did not load; the page cannot draw.';
    $('status').classList.add('error');
  } else {
    start();
  }
  // For the tests in a browser: the page's own formatting, as printf's, two of its drawings, the
  // PNG and SVG exports, a clock to play the flight by, and the balls as the page read them.
  window.trajectoryPage = {formatG, drawTopView, drawTable, pathsPng, pathsSvg,
    setClock: (clock) => { flight.clock = clock; }, balls: () => objects};
})();
